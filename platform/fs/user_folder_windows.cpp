// The roaming application data folder through the shell, and a wide path as CP1251. Any thread.
#include "platform/fs/user_folder.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/encoding/cp1251.h"

std::filesystem::path UserSettingsFolder() {
  // By its wide name, so that a user name outside the system's code page still reaches the file.
  std::filesystem::path base;
  PWSTR folder = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder)) && folder)
    base = std::filesystem::path(std::wstring(folder));
  CoTaskMemFree(folder);
  return base;
}

std::string PathForDisplay(const std::filesystem::path& file) {
  const std::wstring& wide = file.native();
  return cp1251::Encode(std::u16string(wide.begin(), wide.end()));
}

bool ReadableByOthers(const std::filesystem::path&) { return false; }
