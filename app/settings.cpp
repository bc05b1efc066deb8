// The Password and Address settings, both taken from one read of the settings file. Main thread,
// at start.
#include "app/settings.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/fs/user_folder.h"
#include "platform/net/tcp_client.h"
#include "platform/encoding/cp1251.h"
#include "base/text.h"
#include "platform/encoding/unicode.h"

namespace {

constexpr std::string_view kFolder = "ndas-restart";
constexpr std::string_view kFile = "settings.ini";
// The keys, compared without the letter case of their ASCII letters.
constexpr std::u32string_view kPasswordKey = U"password";
constexpr std::u32string_view kAddressKey = U"address";
// A host name's longest form (RFC 1035); a dotted address is far shorter.
constexpr std::size_t kMaxAddressLength = 253;
// A settings file is a few lines; anything this big is not one, and is not read to the end.
constexpr std::size_t kMaxFileBytes = 1 << 20;

std::u32string FromCp1251(std::string_view s) {
  std::u32string out;
  for (char c : s) out.push_back(cp1251::ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

// The file's characters, by its byte-order mark; without one UTF-8 when it is valid UTF-8,
// else the CP1251 bytes the program always took as they stand.
std::optional<std::u32string> Characters(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return Utf8Characters(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return Utf16Characters(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return Utf16Characters(bytes.substr(2), true);
  if (auto utf8 = Utf8Characters(bytes)) return utf8;
  return FromCp1251(bytes);
}

// What does not count around a key, the '=' and a value; any other control character is part of
// the value and makes it unusable.
bool Blank(char32_t c) { return c == U' ' || c == U'\t'; }

// Without the double quotes around it, as Windows' own INI reader takes a quoted value.
std::u32string_view Unquoted(std::u32string_view value) {
  if (value.size() >= 2 && value.front() == U'"' && value.back() == U'"') return value.substr(1, value.size() - 2);
  return value;
}

// The value of the last line with the key Wanted, if there is one. A line ends at LF, CR LF or a CR alone,
// as every editor that saves with CR line ends means it: the next line is never part of the
// value. Only a line that starts with ';' or '#' is a comment; inside a value they are its own.
std::optional<std::u32string_view> LastValue(std::u32string_view text, std::u32string_view wanted) {
  std::optional<std::u32string_view> found;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of(U"\r\n");
    const std::u32string_view line = Trimmed(text.substr(0, end), Blank);
    text = end == std::u32string_view::npos ? std::u32string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == U';' || line.front() == U'#') continue;
    const std::size_t eq = line.find(U'=');
    if (eq == std::u32string_view::npos) continue;
    if (!EqualsIgnoringAsciiCase(Trimmed(line.substr(0, eq), Blank), wanted)) continue;
    found = Unquoted(Trimmed(line.substr(eq + 1), Blank));
  }
  return found;
}

// A control byte (ESC, NUL, a tab, DEL ...) in a password would reach the player's shell as
// keystrokes of its own, so it makes the value unusable, as a character CP1251 lacks does.
bool ControlByte(int byte) { return byte < 0x20 || byte == 0x7F; }

std::optional<std::string> ToCp1251(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    const int byte = cp1251::FromUnicode(c);
    if (byte < 0 || ControlByte(byte)) return std::nullopt;
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

}  // namespace

std::optional<std::string> TypedPassword(std::u16string_view typed) {
  std::u32string text;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char16_t unit = typed[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < typed.size() && typed[i + 1] >= 0xDC00 && typed[i + 1] <= 0xDFFF) {
      text.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(typed[++i]) - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return std::nullopt;
    } else {
      text.push_back(unit);
    }
  }
  return ToCp1251(text);
}

namespace {

// The whole file into Bytes, or why it could not be had: it cannot be opened or read, or it is
// too big to be a settings file.
TSettingsFileRead FileBytes(const std::filesystem::path& file, std::string& bytes) {
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return errno == EACCES || errno == EPERM ? TSettingsFileRead::NoAccess : TSettingsFileRead::Failed;
  char chunk[4096];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxFileBytes) return TSettingsFileRead::TooBig;
  }
  if (in.bad()) return TSettingsFileRead::Failed;
  return TSettingsFileRead::Read;
}

TPasswordSetting Default(TPasswordSource source) { return {std::string(kDefaultPassword), source}; }

// The settings file's characters as one read found them: every setting is taken from this text.
struct TFileText {
  TSettingsFileRead Read = TSettingsFileRead::Missing;
  // Nothing unless read, and nothing when its encoding is broken.
  std::optional<std::u32string> Text;
  bool Missing() const { return Read == TSettingsFileRead::Missing; }  // nothing to tell
};

TFileText ReadFileText(const std::filesystem::path& file) {
  if (file.empty()) return {};
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (status.type() == std::filesystem::file_type::not_found) return {};
  if (ec) return {TSettingsFileRead::Failed, std::nullopt};
  // A folder, or a pipe that would block: there but unusable.
  if (status.type() != std::filesystem::file_type::regular) return {TSettingsFileRead::NotAFile, std::nullopt};
  std::string bytes;
  const TSettingsFileRead read = FileBytes(file, bytes);
  if (read != TSettingsFileRead::Read) return {read, std::nullopt};
  return {read, Characters(bytes)};
}

std::optional<std::string> PasswordFrom(const std::optional<std::u32string>& text) {
  if (!text) return std::nullopt;
  const std::optional<std::u32string_view> value = LastValue(*text, kPasswordKey);
  if (!value) return std::nullopt;
  return ToCp1251(*value);
}

TAddressSetting AddressFrom(const std::optional<std::u32string>& text) {
  if (!text) return {};
  const std::optional<std::u32string_view> value = LastValue(*text, kAddressKey);
  if (!value) return {};
  // What a dotted address or a host name is made of; anything else could never be connected to.
  auto nameCharacter = [](char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'.' || c == U'-';
  };
  if (value->empty() || value->size() > kMaxAddressLength || !std::all_of(value->begin(), value->end(), nameCharacter))
    return {{}, true};
  std::string address(value->begin(), value->end());
  // The connect's own rule: what it would refuse (127.0.0.010, 0.0.0.0, ...) is no usable line.
  if (HostRefused(address)) return {{}, true};
  return {std::move(address), false};
}

TPasswordSetting PasswordSettingFrom(const TFileText& file) {
  if (file.Missing()) return Default(TPasswordSource::DefaultNoFile);
  std::optional<std::string> password = PasswordFrom(file.Text);
  if (!password) return Default(TPasswordSource::DefaultUnusable);
  return {std::move(*password), TPasswordSource::File};
}

}  // namespace

std::filesystem::path SettingsPath() {
  const std::filesystem::path base = UserSettingsFolder();
  if (base.empty()) return {};
  return base / kFolder / kFile;
}

TAddressSetting AddressFromFileImage(std::string_view bytes) { return AddressFrom(Characters(bytes)); }

TPasswordSetting ReadPasswordSetting(const std::filesystem::path& file) {
  return PasswordSettingFrom(ReadFileText(file));
}

bool SettingsReadableByOthers(const std::filesystem::path& file) { return ReadableByOthers(file); }

TForm1Settings Form1SettingsFrom(const std::filesystem::path& file) { return ReadSettingsFile(file).Settings; }

TSettingsFile ReadSettingsFile(const std::filesystem::path& file) {
  // One read: the password and the address come from the same text, and a file that gives no
  // text is named once, for the password, with no Address line to tell of.
  const TFileText read = ReadFileText(file);
  TPasswordSetting password = PasswordSettingFrom(read);
  TAddressSetting address = AddressFrom(read.Text);
  TForm1Settings settings;
  settings.Password = std::move(password.Password);
  settings.SettingsFile = PathForDisplay(file);
  settings.PasswordUnusable = password.Source == TPasswordSource::DefaultUnusable;
  settings.Address = std::move(address.Address);
  settings.AddressUnusable = address.Unusable;
  return {read.Read, std::move(settings)};
}
