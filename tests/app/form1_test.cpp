// Form1 without a toolkit: the banner byte for byte, the local address lookup's pairing of
// start-up and clean-up, the settings file's line after the banner, and the exit button.
#include <gtest/gtest.h>

#include "app/texts.h"
#include "app/unit1.h"
#include "tests/support/bytes.h"
#include "tests/support/recording_view.h"

using testing_bytes::Escaped;

namespace {

// Resolver calls that succeed or fail where told, and count start-ups and clean-ups.
struct TFakeResolver {
  bool StartupOk = true, NameOk = true, Resolves = true;
  std::array<std::uint8_t, 4> Address{127, 0, 1, 5};
  int Startups = 0, Cleanups = 0;
  std::string NameAsked;

  TResolverCalls Calls() {
    return {
        .Startup = [this] { ++Startups; return StartupOk; },
        .HostName = [this](char* buffer, int size) {
          if (!NameOk) return false;
          std::snprintf(buffer, static_cast<std::size_t>(size), "%s", "player-pc");
          return true;
        },
        .FirstIPv4 = [this](const char* name) -> std::optional<std::array<std::uint8_t, 4>> {
          NameAsked = name;
          if (!Resolves) return std::nullopt;
          return Address;
        },
        .ToText = SystemResolverCalls().ToText,
        .Cleanup = [this] { ++Cleanups; },
    };
  }
};

std::vector<std::string> BannerWith(TFakeResolver& resolver) {
  const TResolverCalls calls = resolver.Calls();
  TRecordingView view;
  TForm1 form(view, {.Password = "secret", .Resolver = &calls});
  form.Created();
  return view.Log;
}

}  // namespace

TEST(Form1Banner, EightLinesByteForByte) {
  TFakeResolver resolver;
  const auto log = BannerWith(resolver);
  ASSERT_EQ(log.size(), 8u);
  // The Cyrillic lines as the code page's bytes, written out independently of the literal.
  EXPECT_EQ(log[0], "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0 \xE2\xEE\xF1\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xE8\xFF "
                    "\xF0\xE0\xE1\xEE\xF2\xFB NDAS \xE2 \xEF\xEB\xE5\xE5\xF0\xE0\xF5 Iconbit ver 0.01 alfa")
      << Escaped(log[0]);
  EXPECT_EQ(log[2], "IP \xE0\xE4\xF0\xE5\xF1 \xFD\xF2\xEE\xE3\xEE \xEA\xEE\xEC\xEF\xFC\xFE\xF2\xE5\xF0\xE0: 127.0.1.5")
      << Escaped(log[2]);
  EXPECT_EQ(log[6], "3. \xCD\xE0\xE6\xE0\xF2\xFC \xEA\xED\xEE\xEF\xEA\xF3 \"\xCF\xE5\xF0\xE5\xE3\xF0\xF3\xE7\xE8\xF2\xFC NDAS\".")
      << Escaped(log[6]);
  EXPECT_EQ(log[7], std::string(116, '-'));

  const std::size_t lengths[] = {68, log[1].size(), 27 + 9, 32, 66, 36, 36, 116};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(log[i].size(), lengths[i]) << "line " << i + 1 << " " << Escaped(log[i]);
  EXPECT_FALSE(log[1].empty()) << "an authorship line";
  EXPECT_EQ(resolver.NameAsked, "player-pc");
}

TEST(Form1Banner, AddressLookupFailuresLeaveThePrefixAloneAndPairStartupWithCleanup) {
  struct Case { bool startup, name, resolves; int cleanups; const char* why; };
  const Case cases[] = {
      {false, true, true, 0, "the library did not start: nothing to clean up"},
      {true, false, true, 1, "the host name cannot be read"},
      {true, true, false, 1, "the host name does not resolve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TFakeResolver resolver;
    resolver.StartupOk = c.startup;
    resolver.NameOk = c.name;
    resolver.Resolves = c.resolves;
    const auto log = BannerWith(resolver);
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[2], texts::kBannerAddressPrefix) << Escaped(log[2]);
    EXPECT_EQ(log[2].back(), ' ') << "the prefix keeps its trailing blank";
    EXPECT_EQ(resolver.Startups, 1);
    EXPECT_EQ(resolver.Cleanups, c.cleanups);
  }
}

TEST(Form1Banner, SuccessfulLookupCleansUpOnce) {
  TFakeResolver resolver;
  BannerWith(resolver);
  EXPECT_EQ(resolver.Startups, 1);
  EXPECT_EQ(resolver.Cleanups, 1);
}

TEST(Form1, CreationPreparesTheScriptAndLeavesTheWindowIdle) {
  TRecordingView view;
  TForm1 form(view, {});
  form.Created();
  ASSERT_NE(form.Commands, nullptr);
  const std::vector<std::string> expected = {
      "/sbin/rmmod ndas_emu",    "/sbin/rmmod ndas_core",    "/sbin/rmmod ndas_sal",
      "/sbin/insmod ndas_sal.o", "/sbin/insmod ndas_core.o", "/sbin/insmod ndas_emu.o",
      "lsmod",                   "exit"};
  EXPECT_EQ(*form.Commands, expected);
  EXPECT_EQ(form.CommandIndex, 0);
  EXPECT_FALSE(form.LoginSent);
  EXPECT_FALSE(form.PasswordSent);
  EXPECT_TRUE(view.StartEnabled);
  EXPECT_FALSE(view.Busy);
  EXPECT_EQ(form.Telnet1.Terminal, "dumb");
  EXPECT_EQ(form.Telnet1.Port, 23);
}

TEST(Form1, ExitButtonOnlyAsksTheWindowToClose) {
  TRecordingView view;
  TForm1 form(view, {});
  form.Created();
  const std::size_t lines = view.Log.size();
  form.Click("BitBtn2");
  EXPECT_EQ(view.CloseRequests, 1);
  EXPECT_EQ(view.Log.size(), lines);
}

// The settings file's trouble is told right after the banner's separator, naming the file and
// never the password; a usable or missing file adds nothing.
TEST(Form1Banner, UnusablePasswordFileIsToldAfterTheBannerWithoutThePassword) {
  const std::string file = "C:\\Users\\\xC8\xE2\xE0\xED\\AppData\\Roaming\\ndas-restart\\settings.ini";
  for (const std::string password : {"qxv", "secret-pw"}) {
    for (const bool unusable : {false, true}) {
      SCOPED_TRACE(password + (unusable ? ", unusable" : ", usable or missing"));
      TFakeResolver resolver;
      const TResolverCalls calls = resolver.Calls();
      TRecordingView view;
      TForm1 form(view, {.Password = password, .SettingsFile = file, .PasswordUnusable = unusable, .Resolver = &calls});
      form.Created();
      ASSERT_EQ(view.Log.size(), unusable ? 9u : 8u);
      EXPECT_EQ(view.Log[7], texts::kSeparator);
      if (unusable) {
        // "Пароль не взят из файла <file>, используется пароль по умолчанию. ..."
        EXPECT_TRUE(view.Log[8].starts_with("\xCF\xE0\xF0\xEE\xEB\xFC \xED\xE5 \xE2\xE7\xFF\xF2 \xE8\xE7 "
                                            "\xF4\xE0\xE9\xEB\xE0 " + file + ", "))
            << Escaped(view.Log[8]);
        EXPECT_EQ(view.Log[8], std::string(texts::kPasswordUnusableBefore) + file + std::string(texts::kPasswordUnusableAfter));
      }
      for (const std::string& line : view.Log) EXPECT_EQ(line.find(password), std::string::npos) << Escaped(line);
    }
  }
}
