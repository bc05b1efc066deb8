// Where this user's settings live, and how a path reads as the program's own text. One
// implementation per system: user_folder_posix.cpp and user_folder_windows.cpp. Any thread.
#pragma once

#include <filesystem>
#include <string>

// The folder programs keep this user's settings in: on Windows the roaming application data
// folder (%APPDATA%), found by its wide name; elsewhere $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config. Empty
// when no such folder is named.
std::filesystem::path UserSettingsFolder();

// The path as the log view shows it, as CP1251 bytes: on Windows the wide path encoded ('?' for
// characters the code page lacks); elsewhere the path's bytes decoded as UTF-8, where a byte that
// is not part of a UTF-8 sequence stays as it is.
std::string PathForDisplay(const std::filesystem::path& file);

// Whether users other than the owner may read the file (its group or others have read
// permission). Windows grants access by lists the program does not judge: false there.
bool ReadableByOthers(const std::filesystem::path& file);
