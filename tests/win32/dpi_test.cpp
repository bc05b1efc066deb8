// The Win32 window at the screen's dpi in the faces the system has: the client area is the
// layout scaled, the texts are in the expected face at a legible height, every caption fits its
// control whole, the separator fits one line of the log view, whose letters stay on their line,
// and no control overlaps another. One run per prepared Wine prefix: run-dpi-tests.sh sets the
// dpi and the faces and says which row of the table to expect. Main thread.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/layout.h"
#include "app/texts.h"
#include "app/unit1.h"
#include "frontend/win32/win32_form.h"
#include "platform/net/local_address.h"
#include "platform/thread/main_thread.h"
#include "platform/encoding/cp1251.h"
#include "tests/support/user_texts.h"
#include "tests/win32/dialog_steps.h"

namespace {

enum class TFaces { Fresh, Bitmap };

struct TDpiCase {
  int Dpi;
  TFaces Faces;
  std::wstring_view Face;  // what the captions are drawn in: the first face of the window's list
                           // this prefix has in which they fit
};

// The log view's face is not in the table: it is the first one that fits the separator and that
// the edit control keeps on its lines, which under Wine depends on the faces' positioning tables.
constexpr TDpiCase kCases[] = {
    // A fresh prefix has only the faces fontconfig lends Wine; Wine's own Tahoma and bitmap
    // faces come with fonts-wine.
    {96, TFaces::Fresh, L"Liberation Sans"},
    {120, TFaces::Fresh, L"Liberation Sans"},
    {144, TFaces::Fresh, L"Liberation Sans"},
    {192, TFaces::Fresh, L"Liberation Sans"},
    // The layout's own bitmap face at its dpi; away from it the first scalable face.
    {96, TFaces::Bitmap, L"MS Sans Serif"},
    {120, TFaces::Bitmap, L"Tahoma"},
    {144, TFaces::Bitmap, L"Tahoma"},
    {192, TFaces::Bitmap, L"Tahoma"},
};

constexpr int kDesignDpi = 96;
constexpr int kLegiblePoints = 7;  // no text is drawn smaller than this

const TDpiCase* gCase = nullptr;   // the row this prefix was prepared for, from the command line

int Scale(int Value) { return MulDiv(Value, gCase->Dpi, kDesignDpi); }

std::wstring Wide(std::string_view Bytes) {
  const std::u16string text = cp1251::Decode(Bytes);
  return std::wstring(text.begin(), text.end());
}

std::wstring Text(HWND Control) {
  std::wstring text(std::size_t(GetWindowTextLengthW(Control)) + 1, L'\0');
  text.resize(std::size_t(GetWindowTextW(Control, text.data(), int(text.size()))));
  return text;
}

HFONT FontOf(HWND Control) { return reinterpret_cast<HFONT>(SendMessageW(Control, WM_GETFONT, 0, 0)); }

// The text as the control's own font lays it out on one line.
SIZE ExtentIn(HWND Control, std::wstring_view Text) {
  const HDC dc = GetDC(Control);
  const HGDIOBJ old = SelectObject(dc, FontOf(Control));
  SIZE size{};
  GetTextExtentPoint32W(dc, Text.data(), int(Text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(Control, dc);
  return size;
}

std::wstring FaceOf(HWND Control) {
  const HDC dc = GetDC(Control);
  const HGDIOBJ old = SelectObject(dc, FontOf(Control));
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  ReleaseDC(Control, dc);
  return face;
}

// Where a control draws its caption: a label all of its client area, a button what its 3-D
// edge and the gap for the focus rectangle leave, an edit its formatting rectangle.
RECT TextRoom(const TControlDef& Def, HWND Control) {
  RECT r;
  GetClientRect(Control, &r);
  if (Def.Kind == TControlKind::Button) InflateRect(&r, -2 * GetSystemMetrics(SM_CXEDGE), -2 * GetSystemMetrics(SM_CYEDGE));
  if (Def.Kind == TControlKind::Edit || Def.Kind == TControlKind::Memo) SendMessageW(Control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  return r;
}

// The banner's look-up of this computer's address answers at once with none: what the window
// shows of this computer is no part of this suite.
const TResolverCalls& NoAddressResolver() {
  static const TResolverCalls calls{
      .Startup = [] { return true; },
      .HostName = [](char*, int) { return false; },
      .FirstIPv4 = [](const char*) { return std::optional<std::array<std::uint8_t, 4>>(); },
      .ToText = [](std::array<std::uint8_t, 4>) { return std::string(); },
      .Cleanup = [] {},
      .Interfaces = [] { return std::vector<TIPv4Interface>{}; },
  };
  return calls;
}

// One window for the whole suite: opening and closing one takes Wine seconds on a display
// without a window manager, and all a test changes is one more line at the end of the log.
class DpiWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Form = std::make_unique<TWin32Form>(GetModuleHandleW(nullptr), TForm1Settings{.Resolver = &NoAddressResolver()});
    Form->Show(SW_SHOWNORMAL);
  }
  static void TearDownTestSuite() {
    Form.reset();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
  }
  static HWND Control(std::string_view Name) { return Form->Control(Name); }

  static inline std::unique_ptr<TWin32Form> Form;
};

TEST_F(DpiWindow, ClientAreaIsTheLayoutScaledToTheScreensDpi) {
  const HDC screen = GetDC(nullptr);
  const int screenDpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(screenDpi, gCase->Dpi) << "the prefix's LogPixels did not take";
  EXPECT_EQ(Form->Dpi(), gCase->Dpi);
  RECT client;
  GetClientRect(Form->Handle(), &client);
  EXPECT_EQ(client.right, Scale(kForm1Layout.ClientWidth));
  EXPECT_EQ(client.bottom, Scale(kForm1Layout.ClientHeight));
}

TEST_F(DpiWindow, CaptionsAreInOneFaceOfTheWindowsListAndEveryTextIsLegible) {
  const std::wstring face = FaceOf(Control("Label1"));
  // Wine's bitmap face has Cyrillic only where the system's code page is Cyrillic; elsewhere the
  // first scalable face of the list stands in for it.
  const bool cyrillicSystem = GetACP() == 1251;
  EXPECT_EQ(face, std::wstring(gCase->Face == L"MS Sans Serif" && !cyrillicSystem ? L"Tahoma" : gCase->Face));
  for (const char* name : {"Label1", "Edit1", "BitBtn1", "BitBtn2", "Memo1"}) {
    SCOPED_TRACE(name);
    LOGFONTW font{};
    GetObjectW(FontOf(Control(name)), sizeof font, &font);
    std::printf("%s: %ls, %ld px\n", name, FaceOf(Control(name)).c_str(), -font.lfHeight);
    if (std::string_view(name) != "Memo1") {
      EXPECT_EQ(FaceOf(Control(name)), face);
    }
    EXPECT_LE(-font.lfHeight, Scale(kForm1Layout.FontHeight)) << "larger than the layout's";
    EXPECT_GE(-font.lfHeight, MulDiv(kLegiblePoints, gCase->Dpi, 72)) << "below 7 pt";
  }
}

TEST_F(DpiWindow, EveryCaptionFitsItsControlWhole) {
  for (const TControlDef& def : kForm1Layout.Controls) {
    if (def.Text.empty() || def.Kind == TControlKind::Memo) continue;
    SCOPED_TRACE(std::string(def.Name));
    const HWND control = Control(def.Name);
    const RECT room = TextRoom(def, control);
    const SIZE text = ExtentIn(control, Wide(def.Text));
    EXPECT_LE(text.cx, room.right - room.left);
    EXPECT_LE(text.cy, room.bottom - room.top);
  }
}

TEST_F(DpiWindow, TheSeparatorFitsOneLineOfTheLogView) {
  const HWND memo = Control("Memo1");
  const RECT room = TextRoom(*FindControl("Memo1"), memo);
  EXPECT_LE(ExtentIn(memo, Wide(texts::kSeparator)).cx, room.right - room.left);
  // As the user sees it: one more entry of it is one more line.
  const LRESULT before = SendMessageW(memo, EM_GETLINECOUNT, 0, 0);
  Form->AppendLog("Memo1", TLogKind::Separator, texts::kSeparator);
  EXPECT_EQ(SendMessageW(memo, EM_GETLINECOUNT, 0, 0), before + 1);
}

// The log view's first line as the log view paints it and as GDI draws it in the same font, at the
// same place: every row of it holds the same ink, give or take a pixel where letters set closer
// share one. A letter lifted off the baseline moves a whole stroke from row to row.
TEST_F(DpiWindow, TheLogViewDrawsItsLettersOnTheirLine) {
  constexpr int kSharedInk = 2;
  const HWND memo = Control("Memo1");
  const std::wstring line = Wide(texts::kBannerTitle);
  ASSERT_EQ(Text(memo).substr(0, line.size()), line);
  ASSERT_EQ(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  RECT client;
  GetClientRect(memo, &client);
  const LRESULT origin = SendMessageW(memo, EM_POSFROMCHAR, 0, 0);
  const int x = short(LOWORD(origin)), y = short(HIWORD(origin));
  const int lineHeight = ExtentIn(memo, line).cy;

  const auto inkPerRow = [&](auto Draw) {
    const HDC screen = GetDC(memo);
    const HDC dc = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    ReleaseDC(memo, screen);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    Draw(dc);
    std::vector<int> ink;
    for (int row = y; row < y + lineHeight; ++row) {
      int n = 0;
      for (int col = 0; col < client.right; ++col) n += GetPixel(dc, col, row) != GetSysColor(COLOR_WINDOW);
      ink.push_back(n);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return ink;
  };
  const std::vector<int> painted = inkPerRow([&](HDC dc) {
    SendMessageW(memo, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  });
  const std::vector<int> drawn = inkPerRow([&](HDC dc) {
    const HGDIOBJ old = SelectObject(dc, FontOf(memo));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, x, y, line.c_str(), int(line.size()));
    SelectObject(dc, old);
  });
  for (std::size_t row = 0; row < drawn.size(); ++row)
    EXPECT_LE(std::abs(painted[row] - drawn[row]), kSharedInk)
        << "row " << row << " of the first line, in " << testing::PrintToString(FaceOf(memo));
}

TEST_F(DpiWindow, NoControlOverlapsAnotherOrLeavesItsParent) {
  const auto rectOf = [](const TControlDef& def) {
    RECT r;
    GetWindowRect(Control(def.Name), &r);
    return r;
  };
  for (const TControlDef& a : kForm1Layout.Controls) {
    SCOPED_TRACE(std::string(a.Name));
    const HWND parent = GetParent(Control(a.Name));
    RECT inside;
    GetClientRect(parent, &inside);
    MapWindowPoints(parent, HWND_DESKTOP, reinterpret_cast<POINT*>(&inside), 2);
    const RECT r = rectOf(a);
    RECT common;
    EXPECT_TRUE(IntersectRect(&common, &r, &inside) && EqualRect(&common, &r)) << "reaches out of its parent";
    for (const TControlDef& b : kForm1Layout.Controls) {
      if (&a == &b || a.Parent != b.Parent) continue;
      const RECT other = rectOf(b);
      EXPECT_FALSE(IntersectRect(&common, &r, &other)) << "overlaps " << b.Name;
    }
  }
}

// The password dialog at this dpi, by the keys alone: each text whole in its control and inside
// the dialog, the masked field with the focus, Tab through the field and both buttons, Enter on
// the default button with the typed text, then Escape in a second dialog; the window takes no
// input meanwhile, and each answer comes once, after the call.
TEST_F(DpiWindow, ThePasswordDialogShowsItsTextsWholeAndAnswersTheKeys) {
  const auto golden = [](const char* name) { return Wide(usertexts::Cp1251(name)); };
  const std::wstring question = golden("PasswordAskStart") + L"192.0.2.7" + golden("PasswordAskEnd");
  std::vector<std::optional<std::u16string>> answers;
  const auto ask = [&] {
    const std::size_t before = answers.size();
    Form->AskPassword(usertexts::Cp1251("PasswordAskStart") + "192.0.2.7" + usertexts::Cp1251("PasswordAskEnd"),
                      [&](std::optional<std::u16string> typed) { answers.push_back(std::move(typed)); });
    EXPECT_EQ(answers.size(), before) << "answered inside the call";
  };
  const auto field = [](HWND dialog) { return GetDlgItem(dialog, 200); };
  const auto expectTextsWhole = [&](HWND dialog) {
    EXPECT_EQ(Text(dialog), golden("PasswordAskCaption"));
    EXPECT_FALSE(IsWindowEnabled(Form->Handle())) << "the window takes input";
    RECT client;
    GetClientRect(dialog, &client);
    int statics = 0, buttons = 0;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      wchar_t cls[32] = {};
      GetClassNameW(c, cls, 32);
      const std::wstring name = cls, text = Text(c);
      SCOPED_TRACE(testing::PrintToString(text));
      RECT r, room;
      GetClientRect(c, &room);
      GetWindowRect(c, &r);
      MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
      RECT common;
      EXPECT_TRUE(IntersectRect(&common, &r, &client) && EqualRect(&common, &r)) << "reaches out of the dialog";
      if (_wcsicmp(cls, L"Button") == 0) {
        ++buttons;
        InflateRect(&room, -2 * GetSystemMetrics(SM_CXEDGE), -2 * GetSystemMetrics(SM_CYEDGE));
      }
      if (_wcsicmp(cls, L"Static") == 0) ++statics;
      if (_wcsicmp(cls, L"Edit") == 0) {
        EXPECT_TRUE(GetWindowLongW(c, GWL_STYLE) & ES_PASSWORD);
        EXPECT_EQ(c, field(dialog));
        continue;
      }
      const SIZE extent = ExtentIn(c, text);
      EXPECT_LE(extent.cx, room.right - room.left);
      EXPECT_LE(extent.cy, room.bottom - room.top);
      LOGFONTW font{};
      GetObjectW(FontOf(c), sizeof font, &font);
      EXPECT_GE(-font.lfHeight, MulDiv(kLegiblePoints, gCase->Dpi, 72)) << "below 7 pt";
    }
    EXPECT_EQ(statics, 2);
    EXPECT_EQ(buttons, 2);
    EXPECT_EQ(Text(GetDlgItem(dialog, IDOK)), golden("PasswordAskOk"));
    EXPECT_EQ(Text(GetDlgItem(dialog, IDCANCEL)), golden("PasswordAskCancel"));
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dialog, IDOK), GWL_STYLE) & BS_DEFPUSHBUTTON);
    // Both texts are read whole: what happened, then what to do.
    std::vector<std::wstring> shown;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      wchar_t cls[32] = {};
      GetClassNameW(c, cls, 32);
      if (_wcsicmp(cls, L"Static") == 0) shown.push_back(Text(c));
    }
    EXPECT_EQ(shown, (std::vector<std::wstring>{question, golden("PasswordAskLabel")}));
    EXPECT_EQ(GetFocus(), field(dialog)) << "the focus is not in the field";
  };

  ask();
  {
    windialog::TDialogSteps steps(*Form, {
        [&](HWND dialog) {
          expectTextsWhole(dialog);
          windialog::Type(u"\u043F\u0430\u0440\u043E\u043B\u044C-2");  // "пароль-2"
          windialog::PressKey(VK_TAB);
        },
        [&](HWND dialog) {
          EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));
          windialog::PressKey(VK_TAB);
        },
        [&](HWND dialog) {
          EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDCANCEL));
          windialog::PressKey(VK_TAB);
        },
        [&](HWND dialog) {
          EXPECT_EQ(GetFocus(), field(dialog));
          EXPECT_EQ(Text(field(dialog)), L"\u043F\u0430\u0440\u043E\u043B\u044C-2");
          EXPECT_TRUE(answers.empty());
          windialog::PressKey(VK_RETURN);
        },
    });
    MSG msg;
    for (const DWORD start = GetTickCount(); answers.empty() && GetTickCount() - start < 20000;)
      if (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    EXPECT_EQ(steps.Ran(), 4u);
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::optional<std::u16string>(u"\u043F\u0430\u0440\u043E\u043B\u044C-2"));
  EXPECT_EQ(Form->PasswordDialog(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(Form->Handle()));

  ask();
  {
    windialog::TDialogSteps steps(*Form, {[&](HWND dialog) {
      EXPECT_EQ(Text(field(dialog)), L"") << "the last password is still in the field";
      EXPECT_EQ(GetFocus(), field(dialog));
      windialog::Type(u"wrong");
      windialog::PressKey(VK_ESCAPE);
    }});
    MSG msg;
    for (const DWORD start = GetTickCount(); answers.size() < 2 && GetTickCount() - start < 20000;)
      if (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
  }
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], std::nullopt);
}

// --dpi=N --faces=fresh|bitmap: the row of kCases this prefix was made for.
const TDpiCase* CaseFrom(int argc, char** argv) {
  std::optional<int> dpi;
  std::optional<TFaces> faces;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--dpi=")) dpi = std::atoi(argv[i] + 6);
    if (arg == "--faces=fresh") faces = TFaces::Fresh;
    if (arg == "--faces=bitmap") faces = TFaces::Bitmap;
  }
  for (const TDpiCase& c : kCases)
    if (dpi == c.Dpi && faces == c.Faces) return &c;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  mainthread::MarkMainThread();
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  testing::InitGoogleTest(&argc, argv);
  gCase = CaseFrom(argc, argv);
  if (!gCase) {
    std::fprintf(stderr, "usage: win32_dpi_test --dpi=96|120|144|192 --faces=fresh|bitmap (run-dpi-tests.sh)\n");
    return 64;
  }
  return RUN_ALL_TESTS();
}
