// The Password setting, read from the settings file. Main thread, at start.
#include "app/settings.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

constexpr std::string_view kPasswordKey = "Password=";
constexpr std::string_view kFolder = "ndas-restart";
constexpr std::string_view kFile = "settings.ini";

std::filesystem::path FromEnv(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::filesystem::path(v) : std::filesystem::path();
}

}  // namespace

std::filesystem::path SettingsPath() {
#ifdef _WIN32
  std::filesystem::path base = FromEnv("APPDATA");
#else
  std::filesystem::path base = FromEnv("XDG_CONFIG_HOME");
  if (base.empty()) {
    std::filesystem::path home = FromEnv("HOME");
    if (!home.empty()) base = home / ".config";
  }
#endif
  if (base.empty()) return {};
  return base / kFolder / kFile;
}

std::optional<std::string> PasswordFromText(std::string_view text) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(kPasswordKey)) found = std::string(line.substr(kPasswordKey.size()));
  }
  return found;
}

std::string ReadPassword(const std::filesystem::path& file) {
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (auto password = PasswordFromText(text)) return *password;
    }
  }
  return std::string(kDefaultPassword);
}
