// The Password setting: read once at start from the user's settings file; never written.
// Main thread, before the window is created.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kDefaultPassword = "qxv";

// %APPDATA%\ndas-restart\settings.ini on Windows; $XDG_CONFIG_HOME/ndas-restart/settings.ini,
// else ~/.config/ndas-restart/settings.ini elsewhere. Empty when no such folder is named.
std::filesystem::path SettingsPath();

// The value of the line "Password=..." as raw bytes (a trailing CR is dropped, nothing else is
// changed, so the empty password and spaces survive). The default when the file or the line is
// missing.
std::string ReadPassword(const std::filesystem::path& file);

// The Password value found in settings text, if any: the last "Password=" line wins.
std::optional<std::string> PasswordFromText(std::string_view text);
