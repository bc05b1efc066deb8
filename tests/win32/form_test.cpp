// The realised Win32 window against the stored layout: geometry, styles, texts, focus order,
// dpi scaling, the banner and the append rule as the log view shows them, and every way of
// closing. Runs the real window in this process under Wine on an X display. Main thread.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/layout.h"
#include "app/unit1.h"
#include "frontend/win32/resource.h"
#include "frontend/win32/win32_form.h"
#include "tests/win32/window_driver.h"
#include "tests/support/user_texts.h"

namespace {

using namespace windriver;
using namespace std::string_literals;

SIZE TextExtentIn(HWND Control) {
  std::wstring text(std::size_t(GetWindowTextLengthW(Control)) + 1, L'\0');
  text.resize(std::size_t(GetWindowTextW(Control, text.data(), int(text.size()))));
  const HDC dc = GetDC(Control);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(Control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(Control, dc);
  return size;
}

class Form1Window : public testing::Test {
 protected:
  void SetUp() override { Open(FixedResolver()); }
  void TearDown() override {
    Form.reset();
    DrainMessages();
  }

  void Open(const TResolverCalls& Resolver) {
    Form.reset();
    DrainMessages();
    Form = std::make_unique<TWin32Form>(GetModuleHandleW(nullptr), TForm1Settings{.Resolver = &Resolver});
    Form->Show(SW_SHOWNORMAL);
    ASSERT_TRUE(HandleQueued()) << "the window's showing was never done with";
  }

  HWND Control(std::string_view Name) { return Form->Control(Name); }

  // The control's rectangle in the window's client area.
  RECT ClientRectOf(HWND Child) {
    RECT r;
    GetWindowRect(Child, &r);
    MapWindowPoints(HWND_DESKTOP, Form->Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  void ExpectLayoutAt(int Dpi) {
    const auto scale = [Dpi](int v) { return MulDiv(v, Dpi, 96); };
    RECT client;
    GetClientRect(Form->Handle(), &client);
    EXPECT_EQ(client.right, scale(kForm1Layout.ClientWidth));
    EXPECT_EQ(client.bottom, scale(kForm1Layout.ClientHeight));
    for (const TControlDef& def : kForm1Layout.Controls) {
      SCOPED_TRACE(std::string(def.Name));
      ASSERT_NE(Control(def.Name), nullptr);
      const TRect want = WindowRect(def);
      const RECT got = ClientRectOf(Control(def.Name));
      EXPECT_EQ(got.left, scale(want.Left));
      EXPECT_EQ(got.top, scale(want.Top));
      if (SizedToText(def)) {
        // As wide as its text in its own font; as tall as stored, or as the text needs.
        const SIZE text = TextExtentIn(Control(def.Name));
        EXPECT_EQ(got.right - got.left, text.cx);
        EXPECT_EQ(got.bottom, std::max<LONG>(scale(want.Top + want.Height), got.top + text.cy));
        continue;
      }
      EXPECT_EQ(got.right, scale(want.Left + want.Width));
      EXPECT_EQ(got.bottom, scale(want.Top + want.Height));
    }
  }

  std::unique_ptr<TWin32Form> Form;
};

LOGFONTW FontOf(HWND Control) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Control, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font;
}

TEST_F(Form1Window, RealisesTheStoredGeometryCentredOnTheDesktop) {
  ASSERT_EQ(Form->Dpi(), 96) << "Wine's default; the layout is given at 96 dpi";
  ExpectLayoutAt(96);

  RECT window, desktop;
  GetWindowRect(Form->Handle(), &window);
  GetWindowRect(GetDesktopWindow(), &desktop);
  EXPECT_LE(std::abs((window.left + window.right) - (desktop.left + desktop.right)), 1);
  EXPECT_LE(std::abs((window.top + window.bottom) - (desktop.top + desktop.bottom)), 1);
}

TEST_F(Form1Window, IsFixedSizeWithMinimiseAndCloseButNoMaximise) {
  const LONG style = GetWindowLongW(Form->Handle(), GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_CAPTION);
  // The border is no sizing handle.
  RECT frame;
  GetWindowRect(Form->Handle(), &frame);
  const LRESULT edge = SendMessageW(Form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(frame.right - 1, (frame.top + frame.bottom) / 2));
  EXPECT_NE(edge, HTRIGHT);
  EXPECT_NE(edge, HTCLIENT);

  // A resize request leaves the client area as it was.
  RECT before, after;
  GetClientRect(Form->Handle(), &before);
  SendMessageW(Form->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_TRUE(HandleQueued()) << "whatever the request set off was never done with";
  GetClientRect(Form->Handle(), &after);
  EXPECT_FALSE(IsZoomed(Form->Handle()));
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
}

TEST_F(Form1Window, ShowsTheLayoutsTextsAndAnEmptyStatusBar) {
  EXPECT_EQ(Text(Form->Handle()), Shown(kForm1Layout.Caption));
  for (const TControlDef& def : kForm1Layout.Controls) {
    SCOPED_TRACE(std::string(def.Name));
    if (def.Kind == TControlKind::Memo) continue;  // holds the banner
    EXPECT_EQ(Text(Control(def.Name)), Shown(def.Text));
  }
  EXPECT_EQ(Text(Control("Edit1")), u"192.168.1.12");

  const HWND bar = Control("StatusBar1");
  EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 0, 0), 1);
  EXPECT_EQ(LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, 0, 0)), 0);
  EXPECT_FALSE(GetWindowLongW(bar, GWL_STYLE) & SBARS_SIZEGRIP);
}

TEST_F(Form1Window, ControlsHaveTheirKindsStylesAndFonts) {
  for (const char* name : {"BitBtn1", "BitBtn2"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetWindowLongW(Control(name), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON) << "not a default button";
  }
  const LONG memo = GetWindowLongW(Control("Memo1"), GWL_STYLE);
  EXPECT_TRUE(memo & ES_MULTILINE);
  EXPECT_TRUE(memo & ES_READONLY);
  EXPECT_TRUE(memo & WS_VSCROLL);
  EXPECT_FALSE(memo & WS_HSCROLL) << "long lines wrap";
  EXPECT_FALSE(memo & ES_AUTOHSCROLL) << "long lines wrap";
  EXPECT_FALSE(GetWindowLongW(Control("Memo1"), GWL_EXSTYLE) & WS_EX_CLIENTEDGE) << "flat, not sunken";
  EXPECT_EQ(SendMessageW(Control("Edit1"), EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE) << "no length limit";

  const LOGFONTW memoFont = FontOf(Control("Memo1"));
  EXPECT_EQ(memoFont.lfCharSet, kForm1Layout.MemoCharset);
  if (GetACP() == 1251) {
    EXPECT_EQ(memoFont.lfHeight, -kForm1Layout.FontHeight);
  } else {
    // Where the system's code page is another, the layout's bitmap face has no Cyrillic: a
    // stand-in draws the log, as large as its lines fit, up to the layout's height and never
    // below 7 points (9 pixels at 96 dpi).
    EXPECT_LE(memoFont.lfHeight, -MulDiv(7, 96, 72));
    EXPECT_GE(memoFont.lfHeight, -kForm1Layout.FontHeight);
  }
  for (const char* name : {"Label1", "Edit1", "BitBtn1", "BitBtn2"}) {
    SCOPED_TRACE(name);
    const LOGFONTW font = FontOf(Control(name));
    // The default set where that is the Cyrillic one, else the Cyrillic set by name.
    EXPECT_EQ(font.lfCharSet, GetACP() == 1251 ? DEFAULT_CHARSET : RUSSIAN_CHARSET);
    EXPECT_EQ(font.lfHeight, -kForm1Layout.FontHeight);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
  }
}

TEST_F(Form1Window, FocusStartsOnTheStartButtonAndTabFollowsTheLayoutsOrder) {
  EXPECT_EQ(GetFocus(), Control("BitBtn1"));

  const std::vector<std::string> order{"BitBtn1", "BitBtn2", "Edit1", "Memo1", "BitBtn1"};
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    SCOPED_TRACE(order[i] + " -> " + order[i + 1]);
    EXPECT_EQ(GetNextDlgTabItem(Form->Handle(), Control(order[i]), FALSE), Control(order[i + 1]));
  }

  // The Tab key itself, through the dialog keys of the program's loop.
  SetFocus(Control("BitBtn1"));
  for (std::size_t i = 1; i < order.size(); ++i) {
    SCOPED_TRACE("Tab to " + order[i]);
    MSG tab{GetFocus(), WM_KEYDOWN, VK_TAB, 0x000F0001, 0, {}};
    EXPECT_TRUE(IsDialogMessageW(Form->Handle(), &tab));
    EXPECT_EQ(GetFocus(), Control(order[i]));
  }
}

TEST_F(Form1Window, ScalesTheLayoutAndFontsWhenTheDpiChanges) {
  RECT window;
  GetWindowRect(Form->Handle(), &window);
  for (int dpi : {144, 120, 96}) {
    SCOPED_TRACE(dpi);
    SendMessageW(Form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&window));
    EXPECT_EQ(Form->Dpi(), dpi);
    ExpectLayoutAt(dpi);
    for (const char* name : {"Memo1", "BitBtn1"}) {
      // Remade for the new dpi: the layout's height scaled, or less where the face needs it to
      // fit, but never below 7 pt.
      const int height = -FontOf(Control(name)).lfHeight;
      EXPECT_LE(height, MulDiv(kForm1Layout.FontHeight, dpi, 96)) << name;
      EXPECT_GE(height, MulDiv(7, dpi, 72)) << name;
    }
  }
}

// What is on the screen: the log view on the window colour although it is read-only, and the
// logo at its own size in Image1's top-left corner, blended over the button face by its alpha.
TEST_F(Form1Window, PaintsTheLogViewOnWindowColourAndTheLogoAtItsOwnSize) {
  UpdateWindow(Form->Handle());
  RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ASSERT_TRUE(HandleQueued()) << "a paint was still due";

  const auto pixel = [](HWND control, int x, int y) {
    const HDC dc = GetDC(control);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(control, dc);
    return c;
  };
  RECT memo;
  GetClientRect(Control("Memo1"), &memo);
  EXPECT_EQ(pixel(Control("Memo1"), memo.right - 4, memo.bottom - 4), GetSysColor(COLOR_WINDOW))
      << "the bottom of the log view is below the banner's last line";

  // A flat border is one colour all round; a sunken one is dark at the top and left, light at
  // the bottom.
  const HDC frame = GetWindowDC(Control("Memo1"));
  RECT outer;
  GetWindowRect(Control("Memo1"), &outer);
  const int w = outer.right - outer.left, h = outer.bottom - outer.top;
  const COLORREF top = GetPixel(frame, w / 2, 0), bottom = GetPixel(frame, w / 2, h - 1);
  const COLORREF left = GetPixel(frame, 0, h / 2);
  const COLORREF inside = GetPixel(frame, 1, h - 2);
  ReleaseDC(Control("Memo1"), frame);
  EXPECT_EQ(top, bottom);
  EXPECT_EQ(top, left);
  EXPECT_NE(top, GetSysColor(COLOR_WINDOW)) << "no border at all";
  EXPECT_EQ(inside, GetSysColor(COLOR_WINDOW)) << "the border is one pixel wide";

  const auto logo = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_LOGO), IMAGE_ICON, 0, 0, 0));
  ASSERT_NE(logo, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(logo, &info));
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  ASSERT_EQ(bitmap.bmWidth, 80);
  ASSERT_EQ(bitmap.bmHeight, 45);
  BITMAPINFO format{};
  format.bmiHeader = {sizeof(BITMAPINFOHEADER), bitmap.bmWidth, -bitmap.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<std::uint32_t> argb(std::size_t(bitmap.bmWidth * bitmap.bmHeight));
  const HDC screen = GetDC(nullptr);
  GetDIBits(screen, info.hbmColor, 0, UINT(bitmap.bmHeight), argb.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(logo);

  int opaque = 0, clear = 0;
  for (int y = 0; y < bitmap.bmHeight; ++y) {
    for (int x = 0; x < bitmap.bmWidth; ++x) {
      const std::uint32_t p = argb[std::size_t(y * bitmap.bmWidth + x)];
      const int alpha = int(p >> 24);
      if (alpha != 255 && alpha != 0) continue;
      const COLORREF want = alpha ? RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) : GetSysColor(COLOR_BTNFACE);
      const COLORREF got = pixel(Control("Image1"), x, y);
      if (got != want) {
        ADD_FAILURE() << "Image1 pixel " << x << "," << y << " alpha " << alpha << ": got 0x" << std::hex << got
                      << ", want 0x" << want;
        return;
      }
      ++(alpha ? opaque : clear);
    }
  }
  EXPECT_GT(opaque, 0);
  EXPECT_GT(clear, 0);
  // Right of and below the logo, Image1 is bare button face.
  EXPECT_EQ(pixel(Control("Image1"), 80, 0), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(pixel(Control("Image1"), 0, 46), GetSysColor(COLOR_BTNFACE));
}

struct TBannerCase {
  const char* Name;
  const TResolverCalls& (*Resolver)();
  std::string_view Address;  // what line 3 shows after its prefix
};

class Form1Banner : public Form1Window, public testing::WithParamInterface<TBannerCase> {
  void SetUp() override {}
};

TEST_P(Form1Banner, LogViewHoldsExactlyTheEightBannerLines) {
  Open(GetParam().Resolver());
  EXPECT_EQ(LogLines(Control("Memo1")), BannerLines(GetParam().Address));
}

INSTANTIATE_TEST_SUITE_P(Lookups, Form1Banner,
                         testing::Values(TBannerCase{"AddressFound", &FixedResolver, kFixedAddress},
                                         // The prefix keeps its trailing blank.
                                         TBannerCase{"LookupFails", &FailingResolver, ""}),
                         [](const auto& info) { return std::string(info.param.Name); });

std::string UpperHalf() {
  std::string bytes;
  for (int b = 0x80; b <= 0xFF; ++b) bytes += char(b);
  return bytes;
}

// Windows-1251 0x80..0xFF as the code page's charts give them; 0x98 has no character and is
// shown as U+0098.
constexpr char16_t kUpperHalfShown[] =
    u"\u0402\u0403\u201A\u0453\u201E\u2026\u2020\u2021\u20AC\u2030\u0409\u2039\u040A\u040C\u040B\u040F"
    u"\u0452\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u0098\u2122\u0459\u203A\u045A\u045C\u045B\u045F"
    u"\u00A0\u040E\u045E\u0408\u00A4\u0490\u00A6\u00A7\u0401\u00A9\u0404\u00AB\u00AC\u00AD\u00AE\u0407"
    u"\u00B0\u00B1\u0406\u0456\u0491\u00B5\u00B6\u00B7\u0451\u2116\u0454\u00BB\u0458\u0405\u0455\u0457"
    u"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя";

struct TAppendCase {
  const char* Name;
  std::string Bytes;
  std::vector<std::u16string> Lines;  // the display lines the entry adds
};

const TAppendCase kAppendCases[] = {
    {"PlainText", "ready", {u"ready"}},
    {"CrLfStartsALine", "one\r\ntwo", {u"one", u"two"}},
    {"TrailingCrLfLeavesAnEmptyLine", "one\r\n", {u"one", u""}},
    {"LoneLfStartsALine", "one\ntwo", {u"one", u"two"}},
    {"LoneCrIsNotDrawn", "one\rtwo", {u"onetwo"}},
    {"ShownUpToTheFirstZeroByte", "ab\0cd\r\nef"s, {u"ab"}},
    {"EmptyTextIsAnEmptyLine", "", {u""}},
    {"EveryUpperByteAsItsCp1251Character", UpperHalf(), {kUpperHalfShown}},
};

TEST_F(Form1Window, AppendAddsEachEntryAsItsDisplayLines) {
  const HWND memo = Control("Memo1");
  std::vector<std::u16string> want = LogLines(memo);
  ASSERT_EQ(want.size(), 8u);
  // One window for the whole table: each entry must also start on a line of its own after the
  // one before, whatever that one ended with.
  for (const TAppendCase& c : kAppendCases) {
    SCOPED_TRACE(c.Name);
    Form->AppendLog("Memo1", TLogKind::PlayerText, c.Bytes);
    want.insert(want.end(), c.Lines.begin(), c.Lines.end());
    ASSERT_EQ(LogLines(memo), want);
  }
}

// Each control the logic switches is the one it names, and only that one.
TEST_F(Form1Window, SetEnabledSwitchesTheNamedControlAlone) {
  const char* names[] = {"BitBtn1", "BitBtn2", "Edit1"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Form->SetEnabled(name, false);
    for (const char* other : names)
      EXPECT_EQ(IsWindowEnabled(Control(other)) != FALSE, other != std::string_view(name)) << other;
    Form->SetEnabled(name, true);
    EXPECT_TRUE(IsWindowEnabled(Control(name)));
  }
  Form->SetEnabled("NoSuchControl", false);  // does nothing
  for (const char* other : names) EXPECT_TRUE(IsWindowEnabled(Control(other))) << other;
}

TEST_F(Form1Window, AppendScrollsTheNewLineIntoView) {
  const HWND memo = Control("Memo1");
  for (int i = 0; i < 60; ++i) Form->AppendLog("Memo1", TLogKind::Notice, "line " + std::to_string(i));
  // The user has clicked at the top and scrolled back there; the next entry still goes to the
  // end, and the view follows it.
  SendMessageW(memo, EM_SETSEL, 0, 0);
  SendMessageW(memo, WM_VSCROLL, SB_TOP, 0);
  ASSERT_EQ(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  Form->AppendLog("Memo1", TLogKind::Notice, "last");
  EXPECT_EQ(LogLines(memo).back(), u"last");
  const int lastLine = int(SendMessageW(memo, EM_GETLINECOUNT, 0, 0)) - 1;
  const int firstVisible = int(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0));
  RECT client;
  GetClientRect(memo, &client);
  const HDC dc = GetDC(memo);
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(memo, dc);
  ASSERT_GT(metrics.tmHeight, 0);
  const int visibleLines = client.bottom / metrics.tmHeight;
  EXPECT_GT(firstVisible, 0);
  EXPECT_LE(firstVisible, lastLine);
  EXPECT_LT(lastLine, firstVisible + visibleLines) << "the last line is below the view";
}

struct TCloseWay {
  const char* Name;
  void (*Ask)(TWin32Form& Form);
};

class Form1Close : public Form1Window, public testing::WithParamInterface<TCloseWay> {};

// Each way reaches the one close path: FormClose once (its disconnect writes the end of a
// session that never started), the window destroyed, the loop ended with code 0.
TEST_P(Form1Close, RunsTheClosePathOnceAndEndsTheLoopWithZero) {
  TCloseWatch watch(*Form);
  const HWND window = Form->Handle();
  GetParam().Ask(*Form);
  EXPECT_EQ(RunLoopBounded(window), 0);
  EXPECT_TRUE(watch.Destroyed);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Form->Handle(), nullptr);
  std::vector<std::u16string> want = BannerLines(kFixedAddress);
  want.push_back(Shown(usertexts::Cp1251("Interrupted")));
  want.push_back(Shown(usertexts::Cp1251("Separator")));
  EXPECT_EQ(watch.LogAtDestroy, want);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Form1Close,
    testing::Values(
        TCloseWay{"ExitButton", [](TWin32Form& f) { SendMessageW(f.Control("BitBtn2"), BM_CLICK, 0, 0); }},
        // The title bar's close button and the system menu's Close both send this command.
        TCloseWay{"CloseCommand", [](TWin32Form& f) { PostMessageW(f.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
        // Alt+F4 as the keyboard delivers it to the focused control (bit 29: Alt is held).
        TCloseWay{"AltF4", [](TWin32Form& f) { PostMessageW(f.Control("BitBtn1"), WM_SYSKEYDOWN, VK_F4, 0x203E0001); }}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
