// The program's texts against the golden file of the user's words: each CP1251 constant, read
// back through the program's own table, is the line the user reads; the lines that carry a number
// are checked as joined; the version resources' and the installer's UTF-8 texts as they stand.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/resource_texts.h"
#include "app/texts.h"
#include "platform/encoding/cp1251.h"
#include "platform/encoding/unicode.h"
#include "tests/support/user_texts.h"

namespace {

struct TShown {
  std::string_view Name;
  std::string_view Bytes;
};

// Every constant of app/texts.h, by its name in the golden file.
const std::vector<TShown>& Constants() {
  static const std::vector<TShown> rows = {
    {"Caption", texts::kCaption},
    {"AddressLabel", texts::kAddressLabel},
    {"StartButton", texts::kStartButton},
    {"ExitButton", texts::kExitButton},
    {"DefaultAddress", texts::kDefaultAddress},
    {"BannerTitle", texts::kBannerTitle},
    {"BannerAuthor", texts::kBannerAuthor},
    {"BannerAddressPrefix", texts::kBannerAddressPrefix},
    {"BannerNeeds", texts::kBannerNeeds},
    {"BannerStep1", texts::kBannerStep1},
    {"BannerStep2", texts::kBannerStep2},
    {"BannerStep3", texts::kBannerStep3},
    {"Separator", texts::kSeparator},
    {"ConnectFailed", texts::kConnectFailed},
    {"Restarted", texts::kRestarted},
    {"Interrupted", texts::kInterrupted},
    {"ConnectRefused", texts::kConnectRefused},
    {"ConnectNoAnswer", texts::kConnectNoAnswer},
    {"ConnectBadAddress", texts::kConnectBadAddress},
    {"ConnectLookupSlowStart", texts::kConnectLookupSlowStart},
    {"ConnectLookupSlowEnd", texts::kConnectLookupSlowEnd},
    {"ConnectNetworkUnreachable", texts::kConnectNetworkUnreachable},
    {"ConnectHostUnreachable", texts::kConnectHostUnreachable},
    {"ConnectAccessDenied", texts::kConnectAccessDenied},
    {"ConnectNoResources", texts::kConnectNoResources},
    {"ConnectOtherNoCode", texts::kConnectOtherNoCode},
    {"ConnectOtherStart", texts::kConnectOtherStart},
    {"ConnectOtherEnd", texts::kConnectOtherEnd},
    {"OutsideNetworksStart", texts::kOutsideNetworksStart},
    {"OutsideNetworksEnd", texts::kOutsideNetworksEnd},
    {"NoNetworks", texts::kNoNetworks},
    {"SearchStart", texts::kSearchStart},
    {"SearchEnd", texts::kSearchEnd},
    {"SearchFoundOneStart", texts::kSearchFoundOneStart},
    {"SearchFoundOnePrompt", texts::kSearchFoundOnePrompt},
    {"SearchFoundOneEnd", texts::kSearchFoundOneEnd},
    {"SearchFoundOneFieldKept", texts::kSearchFoundOneFieldKept},
    {"SearchKeepStart", texts::kSearchKeepStart},
    {"SearchKeepMiddle", texts::kSearchKeepMiddle},
    {"SearchKeepEnd", texts::kSearchKeepEnd},
    {"SearchPlayerSeparator", texts::kSearchPlayerSeparator},
    {"SearchFoundSeveral", texts::kSearchFoundSeveral},
    {"SearchNoneStart", texts::kSearchNoneStart},
    {"SearchNoneEnd", texts::kSearchNoneEnd},
    {"SearchNoneAgain", texts::kSearchNoneAgain},
    {"CliSearchNoneAgain", texts::kCliSearchNoneAgain},
    {"SearchFailed", texts::kSearchFailed},
    {"CliSearchFailed", texts::kCliSearchFailed},
    {"SearchOnlySomeStart", texts::kSearchOnlySomeStart},
    {"SearchOnlySomeEnd", texts::kSearchOnlySomeEnd},
    {"SearchInTurns", texts::kSearchInTurns},
    {"AddressUnusableBefore", texts::kAddressUnusableBefore},
    {"AddressUnusableAfter", texts::kAddressUnusableAfter},
    {"PasswordRefusedStart", texts::kPasswordRefusedStart},
    {"SettingsFileUnknown", texts::kSettingsFileUnknown},
    {"PasswordRefusedEnd", texts::kPasswordRefusedEnd},
    {"PasswordAskCaption", texts::kPasswordAskCaption},
    {"PasswordAskStart", texts::kPasswordAskStart},
    {"PasswordAskEnd", texts::kPasswordAskEnd},
    {"PasswordAskLabel", texts::kPasswordAskLabel},
    {"PasswordAskOk", texts::kPasswordAskOk},
    {"PasswordAskCancel", texts::kPasswordAskCancel},
    {"PasswordRetry", texts::kPasswordRetry},
    {"PasswordTypedUnusable", texts::kPasswordTypedUnusable},
    {"SilenceStart", texts::kSilenceStart},
    {"SilenceEnd", texts::kSilenceEnd},
    {"SessionLimitStart", texts::kSessionLimitStart},
    {"SessionLimitEnd", texts::kSessionLimitEnd},
    {"MayBeWithoutNdas", texts::kMayBeWithoutNdas},
    {"MayBeWithoutNdasCli", texts::kMayBeWithoutNdasCli},
    {"ModuleFailedStart", texts::kModuleFailedStart},
    {"ModuleNotUnloadedMiddle", texts::kModuleNotUnloadedMiddle},
    {"ModuleNotReloadedMiddle", texts::kModuleNotReloadedMiddle},
    {"ModuleFailedEnd", texts::kModuleFailedEnd},
    {"CutMark", texts::kCutMark},
    {"ModuleFailedEndCli", texts::kModuleFailedEndCli},
    {"SessionRetry", texts::kSessionRetry},
    {"PasswordMask", texts::kPasswordMask},
    {"ModulesMissingStart", texts::kModulesMissingStart},
    {"ModulesMissingEnd", texts::kModulesMissingEnd},
    {"PasswordUnusableBefore", texts::kPasswordUnusableBefore},
    {"PasswordUnusableAfter", texts::kPasswordUnusableAfter},
    {"CliUsage", texts::kCliUsage},
    {"CliSeeHelp", texts::kCliSeeHelp},
    {"CliUnknownOption", texts::kCliUnknownOption},
    {"CliNeedsValue", texts::kCliNeedsValue},
    {"CliNoAddress", texts::kCliNoAddress},
    {"CliFindWithAddress", texts::kCliFindWithAddress},
    {"CliGivenTwice", texts::kCliGivenTwice},
    {"CliOutputFailed", texts::kCliOutputFailed},
    {"CliFindOutputFailed", texts::kCliFindOutputFailed},
    {"CliInterruptFinishing", texts::kCliInterruptFinishing},
    {"CliInterruptedMidScript", texts::kCliInterruptedMidScript},
    {"ModuleMissingStart", texts::kModuleMissingStart},
    {"CliSettingsUnreadable", texts::kCliSettingsUnreadable},
    {"CliSettingsMissing", texts::kCliSettingsMissing},
    {"CliSettingsNotAFile", texts::kCliSettingsNotAFile},
    {"CliSettingsNoAccess", texts::kCliSettingsNoAccess},
    {"CliSettingsReadFailed", texts::kCliSettingsReadFailed},
    {"CliSettingsOpenBefore", texts::kCliSettingsOpenBefore},
    {"CliSettingsOpenAfter", texts::kCliSettingsOpenAfter},
  };
  return rows;
}

// Every text of app/resource_texts.h (UTF-8, for windres and the installer), by its name in the
// golden file and by its own.
struct TResourceText {
  std::string_view Name;
  std::string_view Define;
  std::string_view Utf8;
};

const std::vector<TResourceText>& ResourceTexts() {
  static const std::vector<TResourceText> rows = {
    {"ResourceCompany", "NDAS_TEXT_COMPANY", NDAS_TEXT_COMPANY},
    {"ResourceWindowDescription", "NDAS_TEXT_WINDOW_DESCRIPTION", NDAS_TEXT_WINDOW_DESCRIPTION},
    {"ResourceConsoleDescription", "NDAS_TEXT_CONSOLE_DESCRIPTION", NDAS_TEXT_CONSOLE_DESCRIPTION},
    {"ResourceCopyright", "NDAS_TEXT_COPYRIGHT", NDAS_TEXT_COPYRIGHT},
    {"ResourceShortcut", "NDAS_TEXT_SHORTCUT", NDAS_TEXT_SHORTCUT},
    {"SetupOfProgram", "NDAS_TEXT_SETUP_OF_PROGRAM", NDAS_TEXT_SETUP_OF_PROGRAM},
    {"SetupDirectory", "NDAS_TEXT_SETUP_DIRECTORY", NDAS_TEXT_SETUP_DIRECTORY},
    {"SetupFolderIsFile", "NDAS_TEXT_SETUP_FOLDER_IS_FILE", NDAS_TEXT_SETUP_FOLDER_IS_FILE},
    {"SetupFolderForeign", "NDAS_TEXT_SETUP_FOLDER_FOREIGN", NDAS_TEXT_SETUP_FOLDER_FOREIGN},
    {"SetupFolderNotOurs", "NDAS_TEXT_SETUP_FOLDER_NOT_OURS", NDAS_TEXT_SETUP_FOLDER_NOT_OURS},
    {"SetupFolderNotMade", "NDAS_TEXT_SETUP_FOLDER_NOT_MADE", NDAS_TEXT_SETUP_FOLDER_NOT_MADE},
    {"SetupRunning", "NDAS_TEXT_SETUP_RUNNING", NDAS_TEXT_SETUP_RUNNING},
    {"SetupFileHeld", "NDAS_TEXT_SETUP_FILE_HELD", NDAS_TEXT_SETUP_FILE_HELD},
    {"SetupFinishTitle", "NDAS_TEXT_SETUP_FINISH_TITLE", NDAS_TEXT_SETUP_FINISH_TITLE},
    {"SetupFinishText", "NDAS_TEXT_SETUP_FINISH_TEXT", NDAS_TEXT_SETUP_FINISH_TEXT},
    {"UninstallConfirm", "NDAS_TEXT_UNINSTALL_CONFIRM", NDAS_TEXT_UNINSTALL_CONFIRM},
    {"UninstallRunning", "NDAS_TEXT_UNINSTALL_RUNNING", NDAS_TEXT_UNINSTALL_RUNNING},
    {"UninstallFileHeld", "NDAS_TEXT_UNINSTALL_FILE_HELD", NDAS_TEXT_UNINSTALL_FILE_HELD},
    {"UninstallNotHere", "NDAS_TEXT_UNINSTALL_NOT_HERE", NDAS_TEXT_UNINSTALL_NOT_HERE},
    {"UninstallNotFinished", "NDAS_TEXT_UNINSTALL_NOT_FINISHED", NDAS_TEXT_UNINSTALL_NOT_FINISHED},
  };
  return rows;
}

std::string Read(std::string_view cp1251Bytes) { return Utf8(cp1251::Decode(cp1251Bytes)); }

TEST(UserTexts, EveryConstantReadsAsTheGoldenLine) {
  for (const TShown& c : Constants()) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Read(c.Bytes), usertexts::Utf8(c.Name));
    EXPECT_EQ(c.Bytes, usertexts::Cp1251(c.Name)) << "the bytes the program shows are not the golden line's";
  }
}

// app/texts.h as written: a constant added there and not to the table above fails here.
constexpr std::string_view kTextsSource =
#include "tests/app/texts_source.inc"
    ;

TEST(UserTexts, TheTableHoldsEveryConstantOfTheProgram) {
  std::set<std::string_view> declared, listed;
  constexpr std::string_view kDeclaration = "inline constexpr std::string_view k";
  for (std::size_t at = kTextsSource.find(kDeclaration); at != std::string_view::npos;
       at = kTextsSource.find(kDeclaration, at + 1)) {
    const std::size_t start = at + kDeclaration.size();
    const std::size_t end = kTextsSource.find_first_of(" =", start);
    declared.insert(kTextsSource.substr(start, end - start));
  }
  for (const TShown& c : Constants()) listed.insert(c.Name);
  EXPECT_GT(declared.size(), 50u) << "app/texts.h was not read";
  EXPECT_EQ(declared, listed);
}

TEST(UserTexts, EveryGoldenLineOfTheProgramHasItsConstant) {
  std::set<std::string_view> named;
  for (const TShown& c : Constants()) named.insert(c.Name);
  for (const TResourceText& t : ResourceTexts()) named.insert(t.Name);
  for (const auto& [name, text] : usertexts::All()) {
    const bool joined = name.find_first_of("0123456789") != std::string::npos;
    EXPECT_TRUE(joined || named.contains(name)) << name << " is in the golden file but not in the program";
  }
}

template <int Seconds>
std::string SecondsRead() {
  static constexpr auto literal = texts::SecondsAfterZa(Seconds);
  return Read(literal.View());
}

TEST(UserTexts, SecondsAfterZaReadAsTheGoldenLines) {
  const struct {
    std::string_view Name;
    std::string Read;
  } rows[] = {
      {"SecondsAfterZa1", SecondsRead<1>()},   {"SecondsAfterZa2", SecondsRead<2>()},
      {"SecondsAfterZa4", SecondsRead<4>()},   {"SecondsAfterZa5", SecondsRead<5>()},
      {"SecondsAfterZa11", SecondsRead<11>()}, {"SecondsAfterZa14", SecondsRead<14>()},
      {"SecondsAfterZa20", SecondsRead<20>()}, {"SecondsAfterZa21", SecondsRead<21>()},
      {"SecondsAfterZa22", SecondsRead<22>()}, {"SecondsAfterZa30", SecondsRead<30>()},
  };
  for (const auto& r : rows) EXPECT_EQ(r.Read, usertexts::Utf8(r.Name)) << r.Name;
}

TEST(UserTexts, LinesJoinedWithANumberReadAsTheGoldenLines) {
  const struct {
    std::string_view Name;
    std::string Joined;
  } rows[] = {
      {"ConnectLookupSlow2", std::string(texts::kConnectLookupSlowStart) + "2" + std::string(texts::kConnectLookupSlowEnd)},
      {"Silence30", std::string(texts::kSilenceStart) + "30" + std::string(texts::kSilenceEnd)},
      {"SessionLimit60", std::string(texts::kSessionLimitStart) + "60" + std::string(texts::kSessionLimitEnd)},
      {"ConnectOther10061", std::string(texts::kConnectOtherStart) + "10061" + std::string(texts::kConnectOtherEnd)},
      {"Silence2", std::string(texts::kSilenceStart) + "2" + std::string(texts::kSilenceEnd)},
      {"SessionLimit8", std::string(texts::kSessionLimitStart) + "8" + std::string(texts::kSessionLimitEnd)},
      {"ModulesMissing1",
       std::string(texts::kModuleMissingStart) + "ndas_emu" + std::string(texts::kModulesMissingEnd)},
      {"ModulesMissing3", std::string(texts::kModulesMissingStart) + "ndas_sal, ndas_core, ndas_emu" +
                              std::string(texts::kModulesMissingEnd)},
  };
  for (const auto& r : rows) EXPECT_EQ(Read(r.Joined), usertexts::Utf8(r.Name)) << r.Name;
}

TEST(UserTexts, EveryResourceTextReadsAsTheGoldenLine) {
  for (const TResourceText& t : ResourceTexts()) EXPECT_EQ(t.Utf8, usertexts::Utf8(t.Name)) << t.Define;
}

// app/resource_texts.h as written: a text added there and not to the table above fails here.
constexpr std::string_view kResourceTextsSource =
#include "tests/app/resource_texts_source.inc"
    ;

TEST(UserTexts, TheResourceTableHoldsEveryTextOfTheResources) {
  std::set<std::string_view> declared, listed;
  constexpr std::string_view kDeclaration = "#define ";
  for (std::size_t at = kResourceTextsSource.find(kDeclaration); at != std::string_view::npos;
       at = kResourceTextsSource.find(kDeclaration, at + 1)) {
    const std::size_t start = at + kDeclaration.size();
    const std::size_t end = kResourceTextsSource.find(' ', start);
    declared.insert(kResourceTextsSource.substr(start, end - start));
  }
  for (const TResourceText& t : ResourceTexts()) listed.insert(t.Define);
  EXPECT_GT(declared.size(), 10u) << "app/resource_texts.h was not read";
  EXPECT_EQ(declared, listed);
}

// The loader's own table, against bytes written out: the first and last capitals and small
// letters, and Ё ё.
TEST(UserTexts, TheGoldenLinesEncodeToTheBytesOfCp1251) {
  EXPECT_EQ(usertexts::Cp1251Of("АЯаяЁё 23"), "\xC0\xDF\xE0\xFF\xA8\xB8 23");
  EXPECT_EQ(usertexts::Cp1251("ExitButton"), "\xC2\xFB\xF5\xEE\xE4");
}

}  // namespace
