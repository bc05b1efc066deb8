// The Password and Address settings through the real file reader: file images as people's
// editors write them, written into a temporary folder, a folder whose name is not ASCII, and the
// path as the log view shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "app/settings.h"
#include "tools/escape/escaped.h"

using escape::Quoted;

namespace {

const char* Named(TPasswordSource source) {
  switch (source) {
    case TPasswordSource::File: return "File";
    case TPasswordSource::DefaultNoFile: return "DefaultNoFile";
    case TPasswordSource::DefaultUnusable: return "DefaultUnusable";
  }
  return "?";
}

// UTF-16 with its byte-order mark, as Windows PowerShell 5.1 writes it.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    const char hi = char(c >> 8), lo = char(c & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// "Пароль" and "Пользователь" as CP1251 bytes, written out apart from the program's tables.
constexpr std::string_view kParolCp1251 = "\xCF\xE0\xF0\xEE\xEB\xFC";
constexpr std::string_view kUserCp1251 = "\xCF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFC";

// A folder of its own under the system's temporary one.
class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    Top = std::filesystem::temp_directory_path() / ("ndas-settings-" + std::to_string(random()));
    std::filesystem::create_directories(Top);
    File = Top / "settings.ini";
  }
  void TearDown() override { std::filesystem::remove_all(Top); }

  // Moves File into a folder named in Cyrillic and with a character no Cyrillic ANSI code page
  // has, so that only a file opened by its wide name is found. False where the file system
  // cannot hold such a name (Wine without a UTF-8 locale on the Unix side).
  bool InNonAsciiFolder() {
    const std::filesystem::path dir = Top / std::filesystem::path(u8"Пользователь Ω");
    std::error_code ec;
    if (!std::filesystem::create_directory(dir, ec)) return false;
    File = dir / "settings.ini";
    return true;
  }

  void Write(std::string_view bytes) {
    std::ofstream out(File, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good());
  }

  std::filesystem::path Top, File;
};

TEST_F(SettingsFile, ImagesAsEditorsWriteThem) {
  enum class Kind { Image, NoFile, Folder };
  struct Case {
    const char* why;
    std::string image;
    TPasswordSource source;
    std::string password;  // the default where the file gave none
    Kind kind = Kind::Image;
  };
  const auto file = TPasswordSource::File;
  const auto unusable = TPasswordSource::DefaultUnusable;
  const std::string big = std::string(1 << 20, '#') + "\nPassword=big\n";
  const Case cases[] = {
      {"plain", "Password=abc\n", file, "abc"},
      {"no final line end", "Password=abc", file, "abc"},
      {"CR LF", "Password=abc\r\n", file, "abc"},
      {"UTF-8 with a byte-order mark, Cyrillic", Utf8(u8"\uFEFFPassword=Пароль\r\n"), file, std::string(kParolCp1251)},
      {"UTF-8 without a mark, Cyrillic", Utf8(u8"Password=Пароль\n"), file, std::string(kParolCp1251)},
      {"UTF-16 LE with a mark", Utf16(u"Password=Пароль1\r\n", false), file, std::string(kParolCp1251) + "1"},
      {"UTF-16 BE with a mark", Utf16(u"Password=Пароль1\r\n", true), file, std::string(kParolCp1251) + "1"},
      {"blanks around the key and the =", " \tPassword \t=  abc\r\n", file, "abc"},
      {"blanks inside the value stay", "Password= a b \n", file, "a b"},
      {"trailing blanks", "Password=abc \t \r\n", file, "abc"},
      {"key in capitals", "PASSWORD=abc\n", file, "abc"},
      {"key in small letters", "password=abc\n", file, "abc"},
      {"an = in the value", "Password=a=b\n", file, "a=b"},
      {"comments with ; and # around", "; Password=no\n# Password=no\nPassword=yes\n  ;Password=no\n", file, "yes"},
      {"a commented line after the real one", "Password=yes\n#Password=no\n", file, "yes"},
      {"another key is no comment", "# Password=no\npassword=yes\nUser=root\n", file, "yes"},
      {"empty value is the empty password", "Password=\n", file, ""},
      {"blanks only are the empty password", "Password=  \r\n", file, ""},
      {"the last line wins", "Password=one\nPassword=two", file, "two"},
      {"CP1251 bytes that are not UTF-8 as they stand", "Password=\xE0\x98\xFF\r\n", file, "\xE0\x98\xFF"},
      {"# and ; inside a value are its own; only a line that starts with them is a comment", "Password=ab#1;x\n", file, "ab#1;x"},
      {"# and ; right after the =", "Password = #;\r\n", file, "#;"},
      {"double quotes around the value are taken off, blanks inside them stay", "Password=\" a b \"\r\n", file, " a b "},
      {"quotes around nothing are the empty password", "Password=\"\"\n", file, ""},
      {"a quote at one end only stays", "Password=\"abc\n", file, "\"abc"},
      {"quotes inside the value stay", "Password=a\"b\"c\n", file, "a\"b\"c"},
      {"CR alone ends a line: the next one is no part of the value", "Password=abc\r/sbin/reboot\r", file, "abc"},
      {"CR alone ends a line: the last Password line wins", "Password=one\rPassword=two\r", file, "two"},
      {"empty file", "", unusable, "qxv"},
      {"no Password line", "User=root\nPassword\nPasswort=x\n", unusable, "qxv"},
      {"only a commented Password line", "#Password=abc\n", unusable, "qxv"},
      {"a character CP1251 lacks", Utf8(u8"Password=пароль日本\n"), unusable, "qxv"},
      {"a character CP1251 lacks, UTF-16 pair", Utf16(u"Password=a\U0001F600\n", false), unusable, "qxv"},
      {"the last Password line decides, and it is unusable", Utf8(u8"Password=good\nPassword=日\n"), unusable, "qxv"},
      {"ESC inside the value", "Password=ab\x1B[2Jc\n", unusable, "qxv"},
      {"NUL inside the value", std::string("Password=a\0b\n", 12), unusable, "qxv"},
      {"a tab inside the value", "Password=a\tb\n", unusable, "qxv"},
      {"DEL inside the value", "Password=ab\x7F\n", unusable, "qxv"},
      {"a control character inside quotes", "Password=\"a\x01\"\n", unusable, "qxv"},
      {"a control character in UTF-16", Utf16(u"Password=a\u0007b\r\n", false), unusable, "qxv"},
      {"the last Password line decides, and it holds a control character", "Password=good\nPassword=b\x08\n", unusable, "qxv"},
      {"UTF-16 cut in the middle of a character", Utf16(u"Password=abc", false) + "x", unusable, "qxv"},
      {"a byte-order mark, then no UTF-8", "\xEF\xBB\xBFPassword=\xE0\n", unusable, "qxv"},
      {"too big for a settings file", big, unusable, "qxv"},
      {"no file", "", TPasswordSource::DefaultNoFile, "qxv", Kind::NoFile},
      {"a folder in the file's place", "", unusable, "qxv", Kind::Folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + " " + Quoted(c.image.substr(0, 64)));
    std::filesystem::remove_all(File);
    if (c.kind == Kind::Image) Write(c.image);
    if (c.kind == Kind::Folder) std::filesystem::create_directory(File);
    const TPasswordSetting got = ReadPasswordSetting(File);
    EXPECT_STREQ(Named(got.Source), Named(c.source));
    EXPECT_EQ(Quoted(got.Password), Quoted(c.password));
  }
}

TEST_F(SettingsFile, NoPathGivesTheDefaultWithNothingToTell) {
  const TPasswordSetting got = ReadPasswordSetting({});
  EXPECT_STREQ(Named(got.Source), "DefaultNoFile");
  EXPECT_EQ(got.Password, "qxv");
}

// The one read says whether it got the file and why not, by the rule the settings are taken by:
// a file too big to be a settings file is no read, and gives no password.
TEST_F(SettingsFile, TheReadSaysWhyItGotNoFile) {
  const struct {
    const char* Why;
    std::optional<std::string> Image;  // nothing: no file; empty: a folder in its place
    TSettingsFileRead Read;
    bool PasswordUnusable;
  } cases[] = {
      {"read", "Password=abc\n", TSettingsFileRead::Read, false},
      {"read, with a broken encoding", "\xEF\xBB\xBF\xFF\xFE", TSettingsFileRead::Read, true},
      {"1 MiB, the most a settings file holds", std::string((1 << 20) - 13, '#') + "\nPassword=abc", TSettingsFileRead::Read, false},
      {"one byte more", std::string((1 << 20) - 12, '#') + "\nPassword=abc", TSettingsFileRead::TooBig, true},
      {"no file", std::nullopt, TSettingsFileRead::Missing, false},
      {"a folder", "", TSettingsFileRead::NotAFile, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    std::filesystem::remove_all(File);
    if (c.Image && c.Image->empty()) std::filesystem::create_directory(File);
    else if (c.Image) Write(*c.Image);
    const TSettingsFile got = ReadSettingsFile(File);
    EXPECT_EQ(got.Read, c.Read);
    EXPECT_EQ(got.Settings.PasswordUnusable, c.PasswordUnusable);
    EXPECT_EQ(got.Settings.Password, c.PasswordUnusable || !c.Image ? "qxv" : "abc");
  }
  EXPECT_EQ(ReadSettingsFile({}).Read, TSettingsFileRead::Missing);
}

// What the front ends hand the window: the password, the path shown, and the unusable mark.
TEST_F(SettingsFile, WindowSettingsNameTheFileAndMarkOnlyAnUnusableOne) {
  if (!InNonAsciiFolder()) GTEST_SKIP() << "this file system holds no file name outside ASCII";
  struct Case { const char* why; std::optional<std::string> image; std::string password; bool unusable; };
  const Case cases[] = {
      {"usable", "Password=abc\n", "abc", false},
      {"unusable", "Password\n", "qxv", true},
      {"missing", std::nullopt, "qxv", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(File);
    if (c.image) Write(*c.image);
    const TForm1Settings settings = Form1SettingsFrom(File);
    EXPECT_EQ(settings.Password, c.password);
    EXPECT_EQ(settings.PasswordUnusable, c.unusable);
    EXPECT_EQ(Quoted(settings.SettingsFile), Quoted(PathForDisplay(File)));
    const std::string tail = std::string(kUserCp1251) + " ?" + char(std::filesystem::path::preferred_separator) + "settings.ini";
    EXPECT_TRUE(settings.SettingsFile.ends_with(tail))
        << Quoted(settings.SettingsFile);
  }
}

TEST(SettingsPathShown, AsCp1251Bytes) {
  struct Case { std::filesystem::path path; std::string shown; };
#ifdef _WIN32
  const Case cases[] = {
      {std::filesystem::path(u8"C:\\Users\\Иван\\AppData\\Roaming\\ndas-restart\\settings.ini"),
       "C:\\Users\\\xC8\xE2\xE0\xED\\AppData\\Roaming\\ndas-restart\\settings.ini"},
      {std::filesystem::path(u8"C:\\Users\\Ωμέγα\\settings.ini"), "C:\\Users\\" + std::string(5, '?') + "\\settings.ini"},
  };
#else
  const Case cases[] = {
      {std::filesystem::path(u8"/home/иван/.config/ndas-restart/settings.ini"),
       "/home/\xE8\xE2\xE0\xED/.config/ndas-restart/settings.ini"},
      {std::filesystem::path(u8"/home/Ωμέγα/settings.ini"), "/home/" + std::string(5, '?') + "/settings.ini"},
      // A name written in CP1251 by some old tool is no UTF-8: its bytes stay.
      {std::filesystem::path("/home/\xC8\xE2\xE0\xED/settings.ini"), "/home/\xC8\xE2\xE0\xED/settings.ini"},
  };
#endif
  for (const Case& c : cases) EXPECT_EQ(Quoted(PathForDisplay(c.path)), Quoted(c.shown));
}

}  // namespace

namespace {

// The Address line, by the Password line's reading rules: one table of file images.
TEST(AddressSetting, ImagesAsEditorsWriteThem) {
  struct TCase {
    const char* Why;
    std::string Image;
    std::string Address;
    bool Unusable;
  };
  const TCase cases[] = {
      {"no file content", "", "", false},
      {"only a password", "Password=x\n", "", false},
      {"plain", "Address=192.0.2.77\n", "192.0.2.77", false},
      {"blanks, letter case, CR LF, quotes", "  aDDRESS =  \"192.0.2.7\"  \r\nPassword=x\r\n", "192.0.2.7", false},
      {"a name", "Address=player-1.lan", "player-1.lan", false},
      {"the last line counts", "Address=192.0.2.1\rAddress=192.0.2.2\r", "192.0.2.2", false},
      {"a comment is no line", "Address=192.0.2.1\n;Address=192.0.2.9\n#Address=x\n", "192.0.2.1", false},
      {"UTF-16 LE with its mark", Utf16(u"Address=192.0.2.5\r\n", false), "192.0.2.5", false},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" "Address=192.0.2.6\n", "192.0.2.6", false},
      {"empty", "Address=\n", "", true},
      {"a blank inside", "Address=192.0.2.1 x\n", "", true},
      {"Cyrillic", Utf8(u8"Address=плеер\n"), "", true},
      {"a control byte", "Address=192.0.2.1\x1B\n", "", true},
      {"a port is no address", "Address=192.0.2.1:23\n", "", true},
      {"a later usable line wins over an unusable one", "Address=a b\nAddress=192.0.2.3\n", "192.0.2.3", false},
      {"an unusable last line loses the earlier one", "Address=192.0.2.3\nAddress=a b\n", "", true},
      {"too long", "Address=" + std::string(254, 'a') + "\n", "", true},
      // What the connect refuses is no usable line either.
      {"a leading zero", "Address=192.0.2.010\n", "", true},
      {"0.0.0.0", "Address=0.0.0.0\n", "", true},
      {"the broadcast address", "Address=255.255.255.255\n", "", true},
      {"a multicast address", "Address=224.0.0.251\n", "", true},
      {"a number in another form", "Address=0x7f.1\n", "", true},
      {"the last single address below multicast", "Address=223.255.255.255\n", "223.255.255.255", false},
      {"a name that starts with digits", "Address=1player.lan\n", "1player.lan", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    const TAddressSetting got = AddressFromFileImage(c.Image);
    EXPECT_EQ(got.Address, c.Address);
    EXPECT_EQ(got.Unusable, c.Unusable);
  }
}

// Both settings from the one read the window starts with: each is usable or not on its own, and
// a file that gives no text names the password alone.
TEST_F(SettingsFile, WindowSettingsTakeTheAddressBesideThePassword) {
  enum class Kind { Image, NoFile, Folder };
  struct TCase {
    const char* Why;
    std::string Image;
    std::string Password;
    bool PasswordUnusable;
    std::string Address;
    bool AddressUnusable;
    Kind Made = Kind::Image;
  };
  const TCase cases[] = {
      {"both usable", "Password=pw\r\nAddress=192.0.2.77\r\n", "pw", false, "192.0.2.77", false},
      {"the password usable, the address not", "Password=pw\nAddress=192.0.2.77 x\n", "pw", false, "", true},
      {"the address usable, the password not", "Password=a\tb\nAddress=192.0.2.5\n", "qxv", true, "192.0.2.5", false},
      {"an unusable address and no Password line", "Address=192.0.2.77 x\n", "qxv", true, "", true},
      {"a broken encoding", "\xEF\xBB\xBF" "Address=192.0.2.5\nPassword=\xE0\n", "qxv", true, "", false},
      {"too big for a settings file", std::string(1 << 20, '#') + "\nAddress=192.0.2.5\n", "qxv", true, "", false},
      {"a folder in the file's place", "", "qxv", true, "", false, Kind::Folder},
      {"no file", "", "qxv", false, "", false, Kind::NoFile},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    std::filesystem::remove_all(File);
    if (c.Made == Kind::Image) Write(c.Image);
    if (c.Made == Kind::Folder) std::filesystem::create_directory(File);
    const TForm1Settings settings = Form1SettingsFrom(File);
    EXPECT_EQ(Quoted(settings.Password), Quoted(c.Password));
    EXPECT_EQ(settings.PasswordUnusable, c.PasswordUnusable);
    EXPECT_EQ(settings.Address, c.Address);
    EXPECT_EQ(settings.AddressUnusable, c.AddressUnusable);
  }
}

}  // namespace
