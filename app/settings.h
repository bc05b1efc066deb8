// The Password and Address settings: read once at start from the user's settings file; never written.
// Main thread, before the window is created.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/form1_settings.h"
#include "platform/fs/user_folder.h"  // PathForDisplay

// ndas-restart/settings.ini in the user's settings folder (UserSettingsFolder): on Windows
// %APPDATA%\ndas-restart\settings.ini, elsewhere $XDG_CONFIG_HOME/ndas-restart/settings.ini, else
// ~/.config/ndas-restart/settings.ini. Empty when no such folder is named.
std::filesystem::path SettingsPath();

// Where the password that goes to the player came from.
enum class TPasswordSource {
  File,            // the file's last Password line
  DefaultNoFile,   // no file (or no folder for it): the default, and nothing to tell the user
  DefaultUnusable  // the file exists but gave no usable Password line: the default
};

struct TPasswordSetting {
  std::string Password;  // CP1251 bytes, as sent
  TPasswordSource Source = TPasswordSource::DefaultNoFile;
};

// Both settings are read from the file as editors write it: UTF-8 with or without a byte-order
// mark, UTF-16 LE or BE with one, or (without a mark, when it is not valid UTF-8) CP1251 bytes as
// they stand; CR LF, LF or CR alone; blanks around the key and the '='; the key in any letter
// case; lines starting with ';' or '#' are comments. The value ends before trailing blanks and
// loses the double quotes around it. The last line with a setting's key decides. A file bigger
// than any settings file (over 1 MiB) gives no setting.

// The Password setting alone, from the file: a last Password line whose value holds a character
// CP1251 lacks or a control character (below U+0020, or DEL) makes the file unusable.
TPasswordSetting ReadPasswordSetting(const std::filesystem::path& file);

// A password the user typed in the window, as the player is sent it: by the Password line's rule,
// nothing when it holds a character CP1251 lacks, a control character or an unpaired surrogate.
std::optional<std::string> TypedPassword(std::u16string_view typed);

// The last Address line's value, from the file's bytes: the address field's starting text, and
// the console program's player when it is given none. Usable when it is made of what an IPv4
// address or a host name is made of (Latin letters, digits, '.', '-'), at most 253 of them.
struct TAddressSetting {
  std::string Address;    // empty: no usable Address line
  bool Unusable = false;  // the last Address line is there but cannot be used
};
TAddressSetting AddressFromFileImage(std::string_view bytes);

// Whether others than its owner may read the settings file, which holds the root password
// (never on Windows, whose access lists the program does not judge).
bool SettingsReadableByOthers(const std::filesystem::path& file);

// Whether the one read of the settings file got its bytes, and why not. Their encoding is not
// judged here: a file read whole whose text is broken is Read, and gives no setting.
enum class TSettingsFileRead {
  Read,
  Missing,   // no such file, or no folder named for it
  NotAFile,  // a folder, a device, a pipe
  NoAccess,  // the system refused to open it for reading
  TooBig,    // over 1 MiB: no settings file, and not read to its end
  Failed,    // any other failure to reach, open or read it
};

struct TSettingsFile {
  TSettingsFileRead Read = TSettingsFileRead::Missing;
  TForm1Settings Settings;  // as Form1SettingsFrom gives them
};
// Form1SettingsFrom, with what the read met.
TSettingsFile ReadSettingsFile(const std::filesystem::path& file);

// Form1's start settings from one read of the settings file: its password, its address, its
// displayed path (PathForDisplay), and whether either was unusable. A file that cannot be read,
// or whose encoding is broken, marks the password alone unusable.
TForm1Settings Form1SettingsFrom(const std::filesystem::path& file);
