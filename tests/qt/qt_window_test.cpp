// The realised Qt window against the stored layout, the banner as the log view shows it, the
// append operation, and the close path without a session. GUI thread; no network.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/layout.h"
#include "app/unit1.h"
#include "art/art.h"
#include "frontend/qt/qt_form.h"
#include "frontend/qt/qt_memo.h"
#include "tests/qt/qt_test_util.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_resolver.h"
#include "tests/support/user_texts.h"

using qttest::Blocks;
using qttest::Decoded;
using qttest::Escaped;

namespace {

template <class W = QWidget>
W* Child(QWidget& window, const char* name) {
  return window.findChild<W*>(QString::fromLatin1(name));
}

// How wide a label's text is, laid out on one line in the label's own font, with the label's
// margins: measured by the font's metrics, apart from the label's size hint.
int TextWidth(const QLabel& label) {
  const QRect text = QFontMetrics(label.font()).boundingRect(QRect(0, 0, 4096, 4096), Qt::AlignLeft | Qt::TextSingleLine,
                                                            label.text());
  return text.width() + 2 * label.margin() + label.contentsMargins().left() + label.contentsMargins().right();
}

class QtWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Resolver = testresolver::Calls();
    Window = std::make_unique<TQtForm1Window>(TForm1Settings{.Password = "unused", .Resolver = &Resolver});
  }
  void ShowAndActivate() {
    Window->show();
    ASSERT_TRUE(qttest::WaitExposed(*Window));
    Window->activateWindow();
    ASSERT_TRUE(qttest::PumpUntil([&] { return Window->isActiveWindow(); }));
  }
  QPlainTextEdit& Memo() { return *Child<QPlainTextEdit>(*Window, "Memo1"); }

  TResolverCalls Resolver;
  std::unique_ptr<TQtForm1Window> Window;
};

// --- The window against the stored layout ---------------------------------------------------

TEST_F(QtWindowTest, EveryControlSitsWhereTheLayoutPutsIt) {
  ShowAndActivate();
  EXPECT_EQ(Window->size(), QSize(kForm1Layout.ClientWidth, kForm1Layout.ClientHeight));
  EXPECT_EQ(Window->size(), QSize(614, 191));
  // Nothing beyond the table's controls: the window's children and the panel's.
  const qsizetype realised = Window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size() +
                             Child(*Window, "Panel1")->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size();
  ASSERT_EQ(std::size_t(realised), kForm1Layout.Controls.size());

  for (const TControlDef& c : kForm1Layout.Controls) {
    SCOPED_TRACE(std::string(c.Name));
    QWidget* w = Child(*Window, std::string(c.Name).c_str());
    ASSERT_NE(w, nullptr);
    const QString parent = c.Parent.empty() ? Window->objectName() : QString::fromLatin1(c.Parent.data(), c.Parent.size());
    EXPECT_EQ(w->parentWidget()->objectName(), parent);
    const TRect r = WindowRect(c);
    // The label is sized to its text: as wide as its text in its own font, the rest as stored.
    const int width = c.Kind == TControlKind::Label ? TextWidth(*qobject_cast<QLabel*>(w)) : r.Width;
    EXPECT_EQ(QRect(w->mapTo(Window.get(), QPoint(0, 0)), w->size()), QRect(r.Left, r.Top, width, r.Height));
    EXPECT_TRUE(w->isVisible());
  }
  // The three aligned controls tile the client area.
  EXPECT_EQ(Child(*Window, "StatusBar1")->geometry(), QRect(0, 172, 614, 19));
  EXPECT_EQ(Child(*Window, "Panel1")->geometry(), QRect(486, 0, 128, 172));
  EXPECT_EQ(Child(*Window, "Memo1")->geometry(), QRect(0, 0, 486, 172));
  // Every caption fits its control, whatever face stood in.
  for (const char* name : {"BitBtn1", "BitBtn2", "Label1"}) {
    QWidget* w = Child(*Window, name);
    if (auto* label = qobject_cast<QLabel*>(w))
      EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), w->width()) << name;
    else
      EXPECT_LE(w->sizeHint().width(), w->width()) << name;
    EXPECT_LE(w->geometry().right(), Child(*Window, "Panel1")->width()) << name;
  }
}

TEST_F(QtWindowTest, EachControlIsTheRightKindOfWidget) {
  struct Row { const char* Name; bool (*Is)(QWidget*); };
  const Row rows[] = {
      {"StatusBar1", [](QWidget* w) { return qobject_cast<QStatusBar*>(w) != nullptr; }},
      {"Panel1", [](QWidget* w) { return qobject_cast<QFrame*>(w) != nullptr; }},
      {"Memo1", [](QWidget* w) { return qobject_cast<QPlainTextEdit*>(w) != nullptr; }},
      {"Image1", [](QWidget* w) { return qobject_cast<QLabel*>(w) != nullptr; }},
      {"Label1", [](QWidget* w) { return qobject_cast<QLabel*>(w) != nullptr; }},
      {"Edit1", [](QWidget* w) { return qobject_cast<QLineEdit*>(w) != nullptr; }},
      {"BitBtn1", [](QWidget* w) { return qobject_cast<QPushButton*>(w) != nullptr; }},
      {"BitBtn2", [](QWidget* w) { return qobject_cast<QPushButton*>(w) != nullptr; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    QWidget* w = Child(*Window, row.Name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(row.Is(w));
  }
}

TEST_F(QtWindowTest, FixedSizeWithMinimiseAndCloseButNoMaximise) {
  EXPECT_EQ(Window->minimumSize(), QSize(614, 191));
  EXPECT_EQ(Window->maximumSize(), QSize(614, 191));
  const Qt::WindowFlags f = Window->windowFlags();
  EXPECT_TRUE(f & Qt::Window);
  EXPECT_TRUE(f & Qt::WindowTitleHint);
  EXPECT_TRUE(f & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(f & Qt::WindowFullscreenButtonHint);
}

TEST_F(QtWindowTest, TextsAreTheDecodedRussianCaptions) {
  // Written here in UTF-8, apart from the CP1251 path, so a wrong decoding shows.
  EXPECT_EQ(Window->windowTitle(), QString::fromUtf8("Программа восстановления связи по NDAS с плеером Iconbit"));
  EXPECT_EQ(Child<QPushButton>(*Window, "BitBtn1")->text(), QString::fromUtf8("Перегрузить NDAS"));
  EXPECT_EQ(Child<QPushButton>(*Window, "BitBtn2")->text(), QString::fromUtf8("Выход"));
  EXPECT_EQ(Child<QLabel>(*Window, "Label1")->text(), QString::fromUtf8("IP адрес плеера"));
  EXPECT_EQ(Child<QLineEdit>(*Window, "Edit1")->text(), QString("192.168.1.12"));
  EXPECT_EQ(Window->Text("Edit1"), "192.168.1.12");
}

TEST_F(QtWindowTest, FocusStartsOnTheStartButtonAndTabWalksTheLayoutOrder) {
  ShowAndActivate();
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "BitBtn1");
  const char* order[] = {"BitBtn2", "Edit1", "Memo1", "BitBtn1", "BitBtn2"};
  for (const char* next : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), next);
  }
  for (const char* name : {"StatusBar1", "Panel1", "Image1", "Label1"})
    EXPECT_EQ(Child(*Window, name)->focusPolicy(), Qt::NoFocus) << name;
}

TEST_F(QtWindowTest, StatusBarIsEmpty) {
  auto* bar = Child<QStatusBar>(*Window, "StatusBar1");
  EXPECT_TRUE(bar->currentMessage().isEmpty());
  EXPECT_FALSE(bar->isSizeGripEnabled());
  EXPECT_TRUE(bar->findChildren<QLabel*>().isEmpty());
}

TEST_F(QtWindowTest, ControlSettings) {
  auto* memo = Child<QPlainTextEdit>(*Window, "Memo1");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(memo->frameShape(), QFrame::Box);
  EXPECT_EQ(memo->frameShadow(), QFrame::Plain);
  EXPECT_EQ(memo->lineWidth(), 1);

  auto* panel = Child<QFrame>(*Window, "Panel1");
  EXPECT_EQ(panel->frameShape(), QFrame::Panel);
  EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
  EXPECT_EQ(panel->lineWidth(), 1);

  for (const char* name : {"BitBtn1", "BitBtn2"}) {
    auto* b = Child<QPushButton>(*Window, name);
    EXPECT_FALSE(b->isDefault()) << name;
    EXPECT_FALSE(b->autoDefault()) << name;
    EXPECT_TRUE(b->icon().isNull()) << name;
    EXPECT_TRUE(b->shortcut().isEmpty()) << name;
  }

  // No length limit: a long address comes back whole.
  auto* edit = Child<QLineEdit>(*Window, "Edit1");
  const std::string longText(40000, '7');
  edit->setText(QString::fromStdString(longText));
  EXPECT_EQ(Window->Text("Edit1"), longText);
  // Untrimmed, and Cyrillic typed by the user reaches the logic as CP1251.
  edit->setText(QString::fromUtf8(" плеер "));
  EXPECT_EQ(Escaped(Window->Text("Edit1")), Escaped(" \xEF\xEB\xE5\xE5\xF0 "));
}

TEST_F(QtWindowTest, ColoursAndFonts) {
  const QPalette& pal = Window->palette();
  EXPECT_EQ(pal.color(QPalette::Window), pal.color(QPalette::Button));
  EXPECT_TRUE(Window->autoFillBackground());
  for (const char* name : {"Memo1", "Edit1"})
    EXPECT_EQ(Child(*Window, name)->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base)) << name;

  for (const char* name : {"Memo1", "Label1", "Edit1", "BitBtn1", "BitBtn2"}) {
    SCOPED_TRACE(name);
    const QFont font = Child(*Window, name)->font();
    EXPECT_EQ(font.pixelSize(), kForm1Layout.FontHeight);
    const QString family = QFontInfo(font).family();
    if (family != "MS Sans Serif") {
      EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic)) << family.toStdString();
    }
  }
}

// The window's face is the window's own: the application's default font, which menus and other
// windows use, is what it was before the window was made.
TEST(QtWindowFont, MakingTheWindowLeavesTheApplicationFontAsItWas) {
  const QFont before = QGuiApplication::font();
  const TResolverCalls resolver = testresolver::Calls();
  TQtForm1Window window(TForm1Settings{.Password = "unused", .Resolver = &resolver});
  EXPECT_EQ(QGuiApplication::font(), before) << QGuiApplication::font().toString().toStdString();
}

TEST_F(QtWindowTest, LogoAndIconAreOurArt) {
  auto* image = Child<QLabel>(*Window, "Image1");
  const QPixmap logo = image->pixmap();
  ASSERT_FALSE(logo.isNull());
  EXPECT_EQ(logo.size(), QSize(art::kLogoWidth, art::kLogoHeight));
  EXPECT_TRUE(logo.hasAlphaChannel());
  EXPECT_EQ(image->alignment(), Qt::AlignLeft | Qt::AlignTop);
  EXPECT_FALSE(image->hasScaledContents());

  // What the window shows is what the drawing code makes, pixel for pixel (compared
  // premultiplied, as the pixmap keeps it), so a stale picture shows here.
  const QImage shown = logo.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const art::TArgbImage drawn = art::DrawLogo();
  int differing = 0;
  for (int y = 0; y < drawn.Height; ++y) {
    for (int x = 0; x < drawn.Width; ++x) {
      const QRgb want = qPremultiply(drawn.Pixels[y * drawn.Width + x]);
      if (shown.pixel(x, y) != want && differing++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << std::hex << ": shown 0x" << shown.pixel(x, y) << ", drawn 0x" << want;
    }
  }
  EXPECT_EQ(differing, 0);

  const QIcon icon = Window->windowIcon();
  ASSERT_FALSE(icon.isNull());
  ASSERT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
  const QImage gear = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
  const art::TIndexedImage palette = art::DrawGearIcon();
  differing = 0;
  for (int y = 0; y < palette.Height; ++y) {
    for (int x = 0; x < palette.Width; ++x) {
      const std::size_t i = std::size_t(y * palette.Width + x);
      const QRgb want = palette.Transparent[i] ? 0 : 0xFF000000u | palette.Palette[palette.Index[i]];
      const QRgb got = qAlpha(gear.pixel(x, y)) ? gear.pixel(x, y) : 0;
      if (got != want && differing++ < 5)
        ADD_FAILURE() << "icon pixel " << x << "," << y << std::hex << ": shown 0x" << got << ", drawn 0x" << want;
    }
  }
  EXPECT_EQ(differing, 0);
}

// --- The banner as shown --------------------------------------------------------------------

TEST_F(QtWindowTest, AfterStartTheLogShowsExactlyTheBanner) {
  TRecordingView recorder;
  TForm1 twin(recorder, TForm1Settings{.Password = "unused", .Resolver = &Resolver});
  twin.Created();
  ASSERT_EQ(recorder.Log.size(), 8u);

  QStringList expected;
  for (const std::string& entry : recorder.Log) expected << Decoded(entry);
  const QStringList shown = Blocks(Memo());
  EXPECT_EQ(shown, expected) << Escaped(shown);

  // Independent of the CP1251 path: lines written here in UTF-8.
  ASSERT_EQ(shown.size(), 8);
  EXPECT_EQ(shown[0], QString::fromUtf8("Программа восстановления работы NDAS в плеерах Iconbit ver 0.01 alfa"));
  EXPECT_EQ(shown[2], QString::fromUtf8("IP адрес этого компьютера: ") + QString::fromUtf8(testresolver::kAddress));
  EXPECT_EQ(shown[6], QString::fromUtf8("3. Нажать кнопку \"Перегрузить NDAS\"."));
  EXPECT_EQ(shown[7], QString(116, u'-'));
}

TEST(QtBanner, FailedLookupKeepsTheTrailingBlank) {
  const TResolverCalls failing = testresolver::Failing();
  TQtForm1Window window(TForm1Settings{.Password = "unused", .Resolver = &failing});
  const QStringList shown = Blocks(*window.findChild<QPlainTextEdit*>("Memo1"));
  ASSERT_EQ(shown.size(), 8) << Escaped(shown);
  EXPECT_EQ(shown[2], QString::fromUtf8("IP адрес этого компьютера: ")) << Escaped(shown[2]);
}

// --- The append operation -------------------------------------------------------------------

struct AppendCase {
  const char* Name;
  std::string Bytes;
  QStringList Shown;  // the display lines the entry adds
};

std::string UpperHalf() {
  std::string s;
  for (int b = 0x80; b <= 0xFF; ++b) s += char(b);
  return s;
}

QString UpperHalfShown() {
  QString s;
  for (char16_t c : cp1251::kUpperHalf) s += QChar(c);
  return s;
}

class QtAppend : public ::testing::TestWithParam<AppendCase> {};

TEST_P(QtAppend, EntryBecomesItsDisplayLinesBetweenItsNeighbours) {
  const AppendCase& c = GetParam();
  TQtMemo memo;
  memo.AppendEntry("before");
  memo.AppendEntry(c.Bytes);
  memo.AppendEntry("after");
  const QStringList expected = QStringList{"before"} + c.Shown + QStringList{"after"};
  const QStringList shown = Blocks(memo);
  EXPECT_EQ(shown, expected) << "entry \"" << Escaped(c.Bytes) << "\"\n  shown    " << Escaped(shown)
                             << "\n  expected " << Escaped(expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QtAppend,
    ::testing::Values(
        AppendCase{"Plain", "abc", {"abc"}},
        AppendCase{"CrLfStartsALine", "ab\r\ncd", {"ab", "cd"}},
        AppendCase{"TrailingCrLfLeavesAnEmptyLine", "ab\r\n", {"ab", ""}},
        AppendCase{"LoneLfStartsALine", "ab\ncd", {"ab", "cd"}},
        AppendCase{"LoneCrIsNotDrawn", "ab\rcd", {"abcd"}},
        AppendCase{"NulEndsWhatIsShown", std::string("ab\0cd\r\nef", 9), {"ab"}},
        AppendCase{"LeadingNulShowsAnEmptyLine", std::string("\0ab", 3), {""}},
        AppendCase{"EmptyTextIsAnEmptyLine", "", {""}},
        AppendCase{"MarkupStaysText", "<b>x</b> &amp;", {"<b>x</b> &amp;"}},
        AppendCase{"CyrillicAndByteFF", "\xCF\xEB\xE5\xE5\xF0 \xFF", {QString::fromUtf8("Плеер я")}},
        AppendCase{"EveryUpperByteIsItsCp1251Character", UpperHalf(), {UpperHalfShown()}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(QtAppendFirst, AnEmptyFirstEntryStillTakesALine) {
  TQtMemo memo;
  memo.AppendEntry("");
  memo.AppendEntry("x");
  EXPECT_EQ(Blocks(memo), (QStringList{"", "x"})) << Escaped(Blocks(memo));
}

TEST(QtAppendFirst, SpotChecksOfTheUpperHalf) {
  // Bytes whose characters are easy to get wrong, with their code points written out.
  const std::pair<char, char16_t> spots[] = {
      {'\x80', 0x0402}, {'\x88', 0x20AC}, {'\x98', 0x0098}, {'\xA8', 0x0401},
      {'\xB9', 0x2116}, {'\xC0', 0x0410}, {'\xFF', 0x044F},
  };
  TQtMemo memo;
  for (auto [byte, cp] : spots) memo.AppendEntry(std::string(1, byte));
  const QStringList shown = Blocks(memo);
  ASSERT_EQ(shown.size(), qsizetype(std::size(spots)));
  for (std::size_t i = 0; i < std::size(spots); ++i)
    EXPECT_EQ(shown[qsizetype(i)], QString(QChar(spots[i].second))) << Escaped(std::string(1, spots[i].first));
}

TEST_F(QtWindowTest, AppendScrollsTheNewLineIntoView) {
  ShowAndActivate();
  for (int i = 0; i < 60; ++i) Window->AppendLog("Memo1", TLogKind::Notice, "line " + std::to_string(i));
  QScrollBar* bar = Memo().verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  const QTextBlock last = Memo().document()->lastBlock();
  EXPECT_EQ(last.text(), "line 59");
  EXPECT_TRUE(Memo().viewport()->rect().contains(Memo().cursorRect(QTextCursor(last)).center()));

  // The user put the caret at the top and scrolled there: the next entry still goes to the end
  // and is brought into view.
  Memo().moveCursor(QTextCursor::Start);
  bar->setValue(0);
  Window->AppendLog("Memo1", TLogKind::Notice, "after the user scrolled");
  EXPECT_EQ(Memo().document()->lastBlock().text(), "after the user scrolled");
  EXPECT_EQ(Memo().document()->blockCount(), 8 + 61);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_TRUE(Memo().viewport()->rect().contains(Memo().cursorRect(QTextCursor(Memo().document()->lastBlock())).center()));
}

// Entries that come before the window is first shown (the banner among them) are scrolled to
// when it shows, as if they had come while it was showing.
TEST_F(QtWindowTest, EntriesAppendedBeforeTheFirstShowAreInViewOnceShown) {
  for (int i = 0; i < 60; ++i) Window->AppendLog("Memo1", TLogKind::Notice, "line " + std::to_string(i));
  ShowAndActivate();
  QScrollBar* bar = Memo().verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  const QTextBlock last = Memo().document()->lastBlock();
  EXPECT_EQ(last.text(), "line 59");
  EXPECT_TRUE(Memo().textCursor().atEnd());
  EXPECT_TRUE(Memo().viewport()->rect().contains(Memo().cursorRect(QTextCursor(last)).center()));
}

// --- Window operations and the close path, no session ---------------------------------------

// What the pointer shows over a widget, by Qt's rule: the application's override cursor while
// there is one, else the widget's own (its parent's when it sets none).
Qt::CursorShape ShownOver(QWidget* w) {
  if (const QCursor* over = QApplication::overrideCursor()) return over->shape();
  return w->cursor().shape();
}

TEST_F(QtWindowTest, StartButtonAndCursorFollowTheLogic) {
  auto* start = Child<QPushButton>(*Window, "BitBtn1");
  QWidget* log = Memo().viewport();
  QWidget* address = Child(*Window, "Edit1");
  const std::pair<const char*, QWidget*> places[] = {
      {"log view", log}, {"address field", address}, {"start button", start}, {"window", Window.get()}};
  EXPECT_TRUE(start->isEnabled());
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  // Their own text cursors, which a cursor set on the window alone would leave showing.
  EXPECT_EQ(ShownOver(log), Qt::IBeamCursor);
  EXPECT_EQ(ShownOver(address), Qt::IBeamCursor);

  Window->SetEnabled("BitBtn1", false);
  Window->SetBusyCursor(true);
  Window->SetBusyCursor(true);  // said twice, set once
  EXPECT_FALSE(start->isEnabled());
  for (auto [name, w] : places) EXPECT_EQ(ShownOver(w), Qt::WaitCursor) << name;

  Window->SetEnabled("BitBtn1", true);
  Window->SetBusyCursor(false);
  EXPECT_TRUE(start->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "one end takes back what the start set";
  EXPECT_EQ(ShownOver(log), Qt::IBeamCursor);
  EXPECT_EQ(ShownOver(address), Qt::IBeamCursor);
}

// The window takes back its own cursor only: an override set by someone else outlives a
// session's start and every repeated end.
// Each control the logic switches is the one it names, and only that one.
TEST_F(QtWindowTest, SetEnabledSwitchesTheNamedControlAlone) {
  const char* names[] = {"BitBtn1", "BitBtn2", "Edit1"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Window->SetEnabled(name, false);
    for (const char* other : names) EXPECT_EQ(Child(*Window, other)->isEnabled(), other != std::string_view(name)) << other;
    Window->SetEnabled(name, true);
    EXPECT_TRUE(Child(*Window, name)->isEnabled());
  }
  Window->SetEnabled("NoSuchControl", false);  // does nothing
  for (const char* other : names) EXPECT_TRUE(Child(*Window, other)->isEnabled()) << other;
}

TEST_F(QtWindowTest, BusyCursorIsPushedOnceAndPoppedOnce) {
  QApplication::setOverrideCursor(Qt::CrossCursor);
  Window->SetBusyCursor(true);
  EXPECT_EQ(ShownOver(&Memo()), Qt::WaitCursor);
  Window->SetBusyCursor(false);
  Window->SetBusyCursor(false);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
  QApplication::restoreOverrideCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Every end of a busy window takes its cursor back: its close path, and its destructor even
// where the close path has already run and cannot do it.
TEST(QtBusyCursor, AWindowClosedOrDestroyedWhileBusyLeavesNoBusyCursor) {
  struct Way { const char* Name; bool CloseBeforeBusy; void (*End)(std::unique_ptr<TQtForm1Window>&); };
  const Way ways[] = {
      {"closed", false, [](std::unique_ptr<TQtForm1Window>& w) { w->close(); }},
      {"destroyed", false, [](std::unique_ptr<TQtForm1Window>& w) { w.reset(); }},
      {"busy after its close, then destroyed", true, [](std::unique_ptr<TQtForm1Window>& w) { w.reset(); }},
  };
  const TResolverCalls resolver = testresolver::Calls();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.Name);
    auto window = std::make_unique<TQtForm1Window>(TForm1Settings{.Password = "unused", .Resolver = &resolver});
    window->show();
    ASSERT_TRUE(qttest::WaitExposed(*window));
    if (way.CloseBeforeBusy) window->close();
    window->SetBusyCursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    way.End(window);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    window.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();  // the next case starts clean
  }
}

// Every way of closing runs the close handler once: it reports the (absent) connection's end
// in the log, so the count of that report is the count of close paths taken.
TEST(QtClose, EveryWayOfClosingRunsTheClosePathOnce) {
  struct Way { const char* Name; void (*Close)(TQtForm1Window&); };
  const Way ways[] = {
      {"exit button", [](TQtForm1Window& w) { QTest::mouseClick(w.findChild<QWidget*>("BitBtn2"), Qt::LeftButton); }},
      // What the title bar's close button, the system menu and Alt+F4 deliver through the
      // window manager.
      {"window manager close", [](TQtForm1Window& w) {
         QCloseEvent event;
         QApplication::sendEvent(&w, &event);
         EXPECT_TRUE(event.isAccepted());
         w.hide();
       }},
      {"close request", [](TQtForm1Window& w) { w.close(); }},
  };
  const TResolverCalls resolver = testresolver::Calls();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.Name);
    TQtForm1Window window(TForm1Settings{.Password = "unused", .Resolver = &resolver});
    window.show();
    ASSERT_TRUE(qttest::WaitExposed(window));
    auto* memo = window.findChild<QPlainTextEdit*>("Memo1");
    const qsizetype before = Blocks(*memo).size();
    way.Close(window);
    EXPECT_FALSE(window.isVisible());
    window.close();  // a second request after the first runs nothing again
    const QStringList added = Blocks(*memo).mid(before);
    EXPECT_EQ(added, (QStringList{Decoded(usertexts::Cp1251("Interrupted")), Decoded(usertexts::Cp1251("Separator"))})) << Escaped(added);
  }
}

// The program's exit code is what the message loop returns once the main window has closed.
TEST(QtClose, ClosingTheWindowEndsTheMessageLoopWithZero) {
  const TResolverCalls resolver = testresolver::Calls();
  TQtForm1Window window(TForm1Settings{.Password = "unused", .Resolver = &resolver});
  window.show();
  ASSERT_TRUE(qttest::WaitExposed(window));
  QTimer::singleShot(0, &window, [&] { QTest::mouseClick(window.findChild<QWidget*>("BitBtn2"), Qt::LeftButton); });
  QTimer watchdog;  // never hang: 99 fails below
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(99); });
  watchdog.start(5000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(window.isVisible());
}

// The edit field's context menu speaks Russian once Qt's own texts are loaded; the system has
// them with qt6-translations-l10n (scripts/deps.sh installs it).
TEST(QtOwnTexts, TheEditFieldsContextMenuIsRussian) {
  const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm";
  if (!QFile::exists(file)) GTEST_SKIP() << file.toStdString() << " is missing (qt6-translations-l10n)";
  ASSERT_TRUE(LoadQtRussianTexts());
  QLineEdit edit("192.168.1.12");
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text().section('\t', 0, 0);  // without the shortcut
  EXPECT_TRUE(texts.contains(QString::fromUtf8("&Копировать"))) << texts.join(" | ").toStdString();
  EXPECT_FALSE(texts.contains("&Copy")) << texts.join(" | ").toStdString();
}

}  // namespace
