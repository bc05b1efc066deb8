// Form1 without a toolkit: the banner byte for byte, the local address lookup's pairing of
// start-up and clean-up, the settings file's line after the banner, and the exit button.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/thread/main_thread.h"
#include "platform/encoding/cp1251.h"

#include "app/unit1.h"
#include "tools/escape/escaped.h"
#include "tests/support/pump.h"
#include "tests/support/dialogue.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_resolver.h"
#include "tests/support/user_texts.h"

using escape::Quoted;

namespace {

constexpr std::uint32_t IPv4(unsigned a, unsigned b, unsigned c, unsigned d) { return a << 24 | b << 16 | c << 8 | d; }

const TIPv4Interface kLoopback{IPv4(127, 0, 0, 1), IPv4(255, 0, 0, 0), true, true};

// Resolver calls that succeed or fail where told, list the networks they are given, and count
// start-ups and clean-ups.
struct TFakeResolver {
  bool StartupOk = true, NameOk = true, Resolves = true;
  std::array<std::uint8_t, 4> Address{192, 0, 2, 5};
  std::vector<TIPv4Interface> Networks = {kLoopback, {IPv4(192, 0, 2, 5), IPv4(255, 255, 255, 0), true, false}};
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
        .ToText = testresolver::Calls().ToText,
        .Cleanup = [this] { ++Cleanups; },
        .Interfaces = [this] { return Networks; },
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
      << Quoted(log[0]);
  EXPECT_EQ(log[2], "IP \xE0\xE4\xF0\xE5\xF1 \xFD\xF2\xEE\xE3\xEE \xEA\xEE\xEC\xEF\xFC\xFE\xF2\xE5\xF0\xE0: 192.0.2.5")
      << Quoted(log[2]);
  EXPECT_EQ(log[6], "3. \xCD\xE0\xE6\xE0\xF2\xFC \xEA\xED\xEE\xEF\xEA\xF3 \"\xCF\xE5\xF0\xE5\xE3\xF0\xF3\xE7\xE8\xF2\xFC NDAS\".")
      << Quoted(log[6]);
  EXPECT_EQ(log[7], std::string(116, '-'));

  const std::size_t lengths[] = {68, log[1].size(), 27 + 9, 32, 66, 36, 36, 116};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(log[i].size(), lengths[i]) << "line " << i + 1 << " " << Quoted(log[i]);
  EXPECT_FALSE(log[1].empty()) << "an authorship line";
  EXPECT_EQ(resolver.NameAsked, "player-pc");
}

// Windows shows what the resolver answers for the host name, as it always did. Elsewhere the
// banner shows this computer's network address: the resolver's answer only where it is the
// address of an interface that is up and not loopback, else the first such interface's, else
// nothing. Either way a failed look-up leaves the prefix with its trailing blank, and start-up
// and clean-up pair on every path.
TEST(Form1Banner, AddressIsThisComputersNetworkAddressAndStartupPairsWithCleanup) {
  using A = std::array<std::uint8_t, 4>;
  const TIPv4Interface first{IPv4(192, 0, 2, 7), IPv4(255, 255, 255, 0), true, false};
  const TIPv4Interface second{IPv4(198, 51, 100, 9), IPv4(255, 255, 0, 0), true, false};
  const TIPv4Interface down{IPv4(192, 0, 2, 7), IPv4(255, 255, 255, 0), false, false};
  const TIPv4Interface dummy{IPv4(127, 0, 0, 2), IPv4(255, 0, 0, 0), true, false};  // loopback range, no flag
  struct Case {
    const char* why;
    std::vector<TIPv4Interface> networks;
    std::optional<A> named;  // nothing: the host name does not resolve
    std::string onLinux, onWindows;
    bool startup = true, name = true;
  };
  const Case cases[] = {
      {"no interface", {}, A{192, 0, 2, 5}, "", "192.0.2.5"},
      {"only loopback", {kLoopback}, A{127, 0, 1, 1}, "", "127.0.1.1"},
      {"loopback and an interface that is down", {kLoopback, down}, A{192, 0, 2, 7}, "", "192.0.2.7"},
      {"one network", {kLoopback, first}, A{192, 0, 2, 7}, "192.0.2.7", "192.0.2.7"},
      {"two networks, the resolver names the second", {kLoopback, first, second}, A{198, 51, 100, 9},
       "198.51.100.9", "198.51.100.9"},
      {"the resolver names loopback 127.0.1.1", {kLoopback, first, second}, A{127, 0, 1, 1}, "192.0.2.7",
       "127.0.1.1"},
      {"the resolver names an address no interface has", {kLoopback, first}, A{203, 0, 113, 1}, "192.0.2.7",
       "203.0.113.1"},
      {"the resolver names an interface that is down", {kLoopback, down, second}, A{192, 0, 2, 7}, "198.51.100.9",
       "192.0.2.7"},
      {"an interface in the loopback range is no network", {dummy, first}, A{127, 0, 0, 2}, "192.0.2.7", "127.0.0.2"},
      {"the host name does not resolve", {kLoopback, first}, std::nullopt, "192.0.2.7", ""},
      {"the host name cannot be read", {kLoopback, first}, A{192, 0, 2, 7}, "192.0.2.7", "", true, false},
      {"the library did not start", {kLoopback, first}, A{192, 0, 2, 7}, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TFakeResolver resolver;
    resolver.StartupOk = c.startup;
    resolver.NameOk = c.name;
    resolver.Resolves = c.named.has_value();
    if (c.named) resolver.Address = *c.named;
    resolver.Networks = c.networks;
    const auto log = BannerWith(resolver);
    ASSERT_EQ(log.size(), 8u);
#ifdef _WIN32
    const std::string& expected = c.onWindows;
#else
    const std::string& expected = c.onLinux;
#endif
    EXPECT_EQ(Quoted(log[2]), Quoted(usertexts::Cp1251("BannerAddressPrefix") + expected));
    EXPECT_EQ(resolver.Startups, 1);
    EXPECT_EQ(resolver.Cleanups, c.startup ? 1 : 0) << "one clean-up after a start-up, none without";
  }
}

TEST(Form1Banner, SuccessfulLookupCleansUpOnce) {
  TFakeResolver resolver;
  BannerWith(resolver);
  EXPECT_EQ(resolver.Startups, 1);
  EXPECT_EQ(resolver.Cleanups, 1);
}

// Creation shows the banner and prepares the script, and asks the window for nothing else: the
// start button and the cursor stay as the front end built them, idle, and no session ran.
TEST(Form1, CreationPreparesTheScriptAndLeavesTheWindowIdle) {
  TRecordingView view;
  const TResolverCalls resolver = testresolver::Calls();
  TForm1 form(view, {.Resolver = &resolver});
  form.Created();
  ASSERT_NE(form.Commands, nullptr);
  EXPECT_EQ(*form.Commands, dialogue::kScript);
  EXPECT_EQ(view.Requests, std::vector<std::string>{}) << "creation asked the window for more than its banner";
  EXPECT_EQ(view.Log.size(), 8u) << "the banner's eight lines and nothing after them";
  EXPECT_EQ(form.Outcome(), TForm1::TOutcome::None);
}

TEST(Form1, ExitButtonOnlyAsksTheWindowToClose) {
  TRecordingView view;
  const TResolverCalls resolver = testresolver::Calls();
  TForm1 form(view, {.Resolver = &resolver});
  form.Created();
  const std::size_t lines = view.Log.size();
  form.Click("BitBtn2");
  EXPECT_EQ(view.Requests, std::vector<std::string>{"close"});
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
      EXPECT_EQ(view.Log[7], usertexts::Cp1251("Separator"));
      if (unusable) {
        // "Пароль не взят из файла <file>, используется пароль по умолчанию. ..."
        EXPECT_TRUE(view.Log[8].starts_with("\xCF\xE0\xF0\xEE\xEB\xFC \xED\xE5 \xE2\xE7\xFF\xF2 \xE8\xE7 "
                                            "\xF4\xE0\xE9\xEB\xE0 " + file + ", "))
            << Quoted(view.Log[8]);
        EXPECT_EQ(view.Log[8], usertexts::Cp1251("PasswordUnusableBefore") + file + usertexts::Cp1251("PasswordUnusableAfter"));
      }
      for (const std::string& line : view.Log) EXPECT_EQ(line.find(password), std::string::npos) << Quoted(line);
    }
  }
}

// Without the banner (the console program) nothing of it is shown and the address is never
// looked up; the settings file's trouble is still told, and the script is still prepared.
TEST(Form1Banner, LeftOutWhenTheSettingsSaySo) {
  const std::string file = "/home/user/.config/ndas-restart/settings.ini";
  for (const bool unusable : {false, true}) {
    SCOPED_TRACE(unusable ? "unusable file" : "usable or missing file");
    TFakeResolver resolver;
    const TResolverCalls calls = resolver.Calls();
    TRecordingView view;
    TForm1 form(view, {.SettingsFile = file, .PasswordUnusable = unusable, .Resolver = &calls, .ShowBanner = false});
    form.Created();
    const std::vector<std::string> expected =
        unusable ? std::vector<std::string>{usertexts::Cp1251("PasswordUnusableBefore") + file +
                                            usertexts::Cp1251("PasswordUnusableAfter")}
                 : std::vector<std::string>{};
    EXPECT_EQ(view.Log, expected);
    EXPECT_EQ(resolver.Startups, 0);
    EXPECT_EQ(resolver.NameAsked, "");
    ASSERT_TRUE(form.Commands);
    EXPECT_EQ(form.Commands->size(), 8u);
  }
}

namespace {

// The kept address goes into the field at creation; an unusable one is told after the banner,
// naming the file, and the field keeps the layout's text.
TEST(Form1Banner, KeptAddressFillsTheFieldAndAnUnusableOneIsTold) {
  const std::string file = "/home/u/.config/ndas-restart/settings.ini";
  const TResolverCalls resolver = testresolver::Calls();
  {
    TRecordingView view;
    TForm1 form(view, {.SettingsFile = file, .Resolver = &resolver, .Address = "192.0.2.77"});
    form.Created();
    EXPECT_EQ(view.Requests, std::vector<std::string>{"text Edit1 192.0.2.77"});
    EXPECT_EQ(view.Log.size(), 8u);
  }
  {
    TRecordingView view;
    TForm1 form(view, {.SettingsFile = file, .Resolver = &resolver, .AddressUnusable = true});
    form.Created();
    EXPECT_EQ(view.Requests, std::vector<std::string>{});
    ASSERT_EQ(view.Log.size(), 9u);
    EXPECT_EQ(view.Log[8], usertexts::Cp1251("AddressUnusableBefore") + file + usertexts::Cp1251("AddressUnusableAfter"));
  }
}

// With loopback alone there is no network to search: a failed connect says what it always said,
// and the window is idle at once.
TEST(Form1, FailedConnectWithoutANetworkSearchesNothing) {
  TRecordingView view;
  const TResolverCalls resolver = testresolver::Calls();
  TForm1Settings settings{.Resolver = &resolver, .ConnectLimitMs = 200};
  settings.SearchInterfaces = [] { return std::vector<TIPv4Interface>{testresolver::kLoopback}; };
  TForm1 form(view, std::move(settings));
  form.Created();
  const std::size_t banner = view.Log.size();
  view.Address = "256.1.1.1";  // refused before any connect
  form.Click("BitBtn1");
  ASSERT_EQ(view.Log.size(), banner + 2);
  EXPECT_EQ(view.Log[banner], usertexts::Cp1251("ConnectFailed"));
  EXPECT_EQ(view.Log[banner + 1], usertexts::Cp1251("ConnectBadAddress"));
  EXPECT_TRUE(view.StartEnabled);
  EXPECT_FALSE(view.Busy);
}

// The window's verdicts after a search, with the search itself in a test's hands (it dials
// nothing): what it found or how it failed, and whether the user edited the field meanwhile.
struct TSearchCase {
  const char* Name;
  std::vector<TSearchHit> Found;
  bool Fails;
  const char* EditedTo;  // nullptr: the field is left alone during the search
  std::vector<std::string> Lines;
  const char* Field;
};

TEST(Form1, SearchVerdicts) {
  mainthread::MarkMainThread();
  const std::string keep(
      "Чтобы программа сразу бралась за этот плеер, впишите в файл /s.ini строку Address=192.0.2.77."_cp1251);
  const TSearchCase cases[] = {
      {"one: its prompt beside its address, the field filled",
       {{IPv4(192, 0, 2, 77), "(none) login:"}}, false, nullptr,
       {"192.0.2.77   (none) login:",
        std::string("Найден плеер 192.0.2.77 (его приглашение: (none) login:), его адрес вписан в поле адреса. "
                    "Если это ваш плеер, нажмите \"Перегрузить NDAS\" еще раз."_cp1251),
        keep},
       "192.0.2.77"},
      {"one, the field edited meanwhile: left alone",
       {{IPv4(192, 0, 2, 77), "(none) login:"}}, false, "192.0.2.99",
       {"192.0.2.77   (none) login:",
        std::string("Найден плеер 192.0.2.77 (его приглашение: (none) login:). Поле адреса вы изменили во время "
                    "поиска, оно оставлено как есть; чтобы перегрузить найденный плеер, впишите в поле его адрес."_cp1251),
        keep},
       "192.0.2.99"},
      {"several: each with its prompt, the field as it was",
       {{IPv4(192, 0, 2, 60), "Router login:"}, {IPv4(192, 0, 2, 77), "(none) login:"}}, false, nullptr,
       {"192.0.2.60   Router login:", "192.0.2.77   (none) login:",
        std::string("Найдено несколько плееров. Впишите адрес нужного в поле адреса и нажмите кнопку еще раз."_cp1251)},
       "256.1.1.1"},
      {"none: try again, it may have missed the call",
       {}, false, nullptr,
       {std::string("Никто в сетях 192.0.2.0/24 не отвечает на порту 23 как плеер. Проверьте, что плеер включен и "
                    "подключен к той же сети, а в его прошивке включен telnet."_cp1251),
        std::string("Плеер в беспроводной или загруженной сети мог не расслышать вызов: нажмите \"Перегрузить NDAS\" "
                    "еще раз, чтобы поискать снова."_cp1251)},
       "256.1.1.1"},
      {"the search's thread fails",
       {}, true, nullptr,
       {std::string("Поиск плеера прервался из-за сбоя на этом компьютере. Впишите адрес плеера в поле сами или "
                    "нажмите \"Перегрузить NDAS\" еще раз."_cp1251)},
       "256.1.1.1"},
  };
  for (const TSearchCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingView view;
    const TResolverCalls resolver = testresolver::Calls();
    // A lock and a condition, not std::atomic's wait: the Windows runtime's atomic wait can miss
    // its notify and leave the search waiting for ever.
    std::mutex gate;
    std::condition_variable opened;
    bool release = false;  // guarded by gate
    TForm1Settings settings{.SettingsFile = "/s.ini", .Resolver = &resolver, .ConnectLimitMs = 200};
    settings.SearchInterfaces = [] { return std::vector<TIPv4Interface>{kLoopback, {IPv4(192, 0, 2, 5), IPv4(255, 255, 255, 0), true, false}}; };
    settings.SearchRun = [&](const std::vector<TIPv4Network>&, std::uint16_t, TSearchLimits, net::TProber&,
                             const TSearchEvents& events) {
      {
        std::unique_lock<std::mutex> lock(gate);
        opened.wait(lock, [&] { return release; });
      }
      if (c.Fails) throw std::runtime_error("the search broke down");
      // Each player as the search meets it, then the list at its end.
      for (const TSearchHit& p : c.Found) events.Found(p);
      return c.Found;
    };
    TForm1 form(view, std::move(settings));
    form.Created();
    view.Address = "256.1.1.1";  // refused before any connect, and the search starts
    form.Click("BitBtn1");
    const std::size_t opening = view.Log.size();
    EXPECT_TRUE(view.Busy);
    EXPECT_FALSE(view.StartEnabled);
    ASSERT_GE(opening, 3u);
    EXPECT_EQ(view.Log.back(), "Ищу плеер в сетях этого компьютера (192.0.2.0/24) . . ."_cp1251);
    if (c.EditedTo) view.Address = c.EditedTo;
    {
      std::lock_guard<std::mutex> lock(gate);
      release = true;
    }
    opened.notify_all();
    ASSERT_TRUE(testpump::PumpUntil([&] { return view.StartEnabled; }, std::chrono::seconds(10)));
    EXPECT_FALSE(view.Busy);
    EXPECT_EQ(std::vector<std::string>(view.Log.begin() + std::ptrdiff_t(opening), view.Log.end()), c.Lines);
    EXPECT_EQ(view.Address, c.Field);
  }
}

// More networks left out than searched: the lines say which were searched.
TEST(Form1, SaysWhichNetworksWereSearchedWhenMostWereLeftOut) {
  mainthread::MarkMainThread();
  TRecordingView view;
  const TResolverCalls resolver = testresolver::Calls();
  TForm1Settings settings{.Resolver = &resolver, .ConnectLimitMs = 200};
  settings.SearchInterfaces = [] {
    std::vector<TIPv4Interface> list;
    for (unsigned n = 1; n <= 9; ++n) list.push_back({IPv4(10, 0, n, 1), IPv4(255, 255, 255, 0), true, false});
    return list;
  };
  settings.SearchRun = [](const std::vector<TIPv4Network>&, std::uint16_t, TSearchLimits, net::TProber&, const TSearchEvents&) {
    return std::vector<TSearchHit>{};
  };
  TForm1 form(view, std::move(settings));
  form.Created();
  view.Address = "256.1.1.1";
  form.Click("BitBtn1");
  ASSERT_GE(view.Log.size(), 2u);
  EXPECT_EQ(view.Log.back(),
            "У этого компьютера больше сетей, чем ищется за раз; искал только в 10.0.1.0/24, 10.0.2.0/24, "
            "10.0.3.0/24, 10.0.4.0/24. Если плеер в другой сети, впишите его адрес сами."_cp1251);
  EXPECT_TRUE(testpump::PumpUntil([&] { return view.StartEnabled; }, std::chrono::seconds(10)));
}

}  // namespace
