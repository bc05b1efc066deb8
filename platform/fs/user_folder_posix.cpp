// The settings folder from the XDG environment, and a path's bytes read as UTF-8. Any thread.
#include "platform/fs/user_folder.h"

#include <cstdlib>

#include <sys/stat.h>

#include "platform/encoding/cp1251.h"
#include "platform/encoding/unicode.h"

namespace {

std::filesystem::path FromEnv(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::filesystem::path(v) : std::filesystem::path();
}

}  // namespace

std::filesystem::path UserSettingsFolder() {
  // The XDG rule: a relative XDG_CONFIG_HOME is invalid and ignored.
  std::filesystem::path base = FromEnv("XDG_CONFIG_HOME");
  if (!base.is_absolute()) base.clear();
  if (base.empty()) {
    std::filesystem::path home = FromEnv("HOME");
    if (!home.empty()) base = home / ".config";
  }
  return base;
}

std::string PathForDisplay(const std::filesystem::path& file) {
  const std::string& bytes = file.native();
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto seq = Utf8At(bytes, i);
    if (!seq) {
      out.push_back(bytes[i++]);
      continue;
    }
    const int byte = cp1251::FromUnicode(seq->first);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    i += seq->second;
  }
  return out;
}

bool ReadableByOthers(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}
