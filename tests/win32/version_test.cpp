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
  EXPECT_EQ(text(L"LegalCopyright"),
            L"\u00A9 2026 \u041A\u043E\u043C\u0430\u043D\u0434\u0430 \u0440\u0430\u0437\u0440\u0430\u0431\u043E\u0442\u0447\u0438\u043A\u043E\u0432 "
            L"ndas-restart, \u043B\u0438\u0446\u0435\u043D\u0437\u0438\u044F MIT");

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
  const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  const HGLOBAL loaded = LoadResource(image, found);
  ASSERT_NE(loaded, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(loaded)), SizeofResource(image, found));
  FreeLibrary(image);
  // The assembly identity: this build's processor (the test is built for the same one) and the
  // project's version; Windows refuses a program whose identity names another processor.
  const std::string arch = sizeof(void*) == 8 ? "amd64" : "x86";
  const std::string identity = "name=\"ndas-restart\" version=\"" + std::string(kProgramVersion) + ".0\"";
  EXPECT_NE(manifest.find(identity), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("processorArchitecture=\"" + arch + "\"/>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos) << manifest;
}

INSTANTIATE_TEST_SUITE_P(Programs, VersionResource, testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Window" : "Console"; });

}  // namespace

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) Programs.emplace_back(argv[i]);
  return RUN_ALL_TESTS();
}
