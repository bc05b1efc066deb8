// What Windows shows of both programs: the version resource (the project's one version, the
// team, the description) and the manifest, read from the built .exe files under Wine.
// Main thread. Arguments: the paths of ndas-restart.exe and ndas-restart-cli.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/version.h"

namespace {

std::vector<std::wstring> Programs;

std::wstring Wide(std::string_view Text) { return std::wstring(Text.begin(), Text.end()); }

class VersionResource : public testing::TestWithParam<std::size_t> {};

TEST_P(VersionResource, CarriesTheVersionTheTeamAndTheManifest) {
  ASSERT_LT(GetParam(), Programs.size()) << "pass the programs' paths";
  const std::wstring& path = Programs[GetParam()];
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

  const auto text = [&](const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\041904B0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return std::wstring();
    return std::wstring(static_cast<const wchar_t*>(value));
  };
  EXPECT_EQ(text(L"ProductVersion"), Wide(kProgramVersion));
  EXPECT_EQ(text(L"FileVersion"), Wide(kProgramVersion));
  EXPECT_EQ(text(L"ProductName"), L"ndas-restart");
  EXPECT_EQ(text(L"CompanyName"), L"\u041A\u043E\u043C\u0430\u043D\u0434\u0430 \u0440\u0430\u0437\u0440\u0430\u0431\u043E\u0442\u0447\u0438\u043A\u043E\u0432 ndas-restart");
  EXPECT_FALSE(text(L"FileDescription").empty());

  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &fixed, &length));
  const auto* numbers = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  const std::wstring dotted = std::to_wstring(HIWORD(numbers->dwProductVersionMS)) + L"." +
                              std::to_wstring(LOWORD(numbers->dwProductVersionMS)) + L"." +
                              std::to_wstring(HIWORD(numbers->dwProductVersionLS));
  EXPECT_EQ(dotted, Wide(kProgramVersion));

  const HMODULE image = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)), nullptr) << "no manifest";
  FreeLibrary(image);
}

INSTANTIATE_TEST_SUITE_P(Programs, VersionResource, testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Window" : "Console"; });

}  // namespace

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) Programs.emplace_back(argv[i]);
  return RUN_ALL_TESTS();
}
