// The Qt window's password dialog driven by its widgets as a user would: its texts whole, the
// masked field with the focus, Tab through its controls, Enter and Escape, and the window's
// close while it is open. Run at 96 dpi and at 144 (Qt's scale factor 1.5: NDAS_EXPECT_DPI
// says which). GUI thread; no network.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/qt/qt_form.h"
#include "tests/qt/qt_test_util.h"
#include "tests/support/test_resolver.h"
#include "tests/support/user_texts.h"

using qttest::Decoded;
using qttest::Escaped;

namespace {

QString Golden(const char* name) { return Decoded(usertexts::Cp1251(name)); }

// Types Text into the focused widget a key at a time, as a keyboard layout gives each character
// (QTest's own key clicks know Latin letters only).
void Type(const QString& text) {
  for (const QChar c : text) {
    QWidget* to = QApplication::focusWidget();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(to, &press);
    QApplication::sendEvent(to, &release);
  }
}

class QtPasswordDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    Resolver = testresolver::Calls();
    Window = std::make_unique<TQtForm1Window>(TForm1Settings{.Password = "unused", .Resolver = &Resolver});
    Window->show();
    ASSERT_TRUE(qttest::WaitExposed(*Window));
  }

  // Opens the dialog as the session does; it must answer nothing yet, and be shown and focused.
  QDialog& Ask() {
    const std::size_t answered = Answers.size();
    Window->AskPassword(usertexts::Cp1251("PasswordAskStart") + "192.0.2.7" + usertexts::Cp1251("PasswordAskEnd"),
                        [this](std::optional<std::u16string> typed) { Answers.push_back(std::move(typed)); });
    EXPECT_EQ(Answers.size(), answered) << "answered inside the call";
    QDialog* dialog = Window->PasswordDialog();
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(qttest::PumpUntil([&] { return dialog->isVisible() && QApplication::focusWidget() == Field(*dialog); }))
        << "no focus in the field";
    return *dialog;
  }
  static QLineEdit* Field(QDialog& dialog) { return dialog.findChild<QLineEdit*>(); }
  static QPushButton* Button(QDialog& dialog, const char* name) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
      if (b->text() == Golden(name)) return b;
    return nullptr;
  }
  bool Gone() { return qttest::PumpUntil([&] { return Window->PasswordDialog() == nullptr; }); }

  TResolverCalls Resolver;
  std::unique_ptr<TQtForm1Window> Window;
  std::vector<std::optional<std::u16string>> Answers;
};

// Each text whole in its widget at this dpi; the field masked, modal over the window alone.
TEST_F(QtPasswordDialog, ShowsItsTextsWholeAndMasksTheField) {
  const double dpi = qEnvironmentVariableIsSet("NDAS_EXPECT_DPI") ? qEnvironmentVariableIntValue("NDAS_EXPECT_DPI") : 96;
  QDialog& dialog = Ask();
  EXPECT_DOUBLE_EQ(dialog.devicePixelRatioF(), dpi / 96);
  EXPECT_EQ(dialog.windowTitle(), Golden("PasswordAskCaption"));
  EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog.parentWidget(), Window.get());
  EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
  QLineEdit* field = Field(dialog);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(field->text().isEmpty());

  // The label: what happened, then what to do, each line whole.
  const QString said = Golden("PasswordAskStart") + "192.0.2.7" + Golden("PasswordAskEnd");
  QLabel* label = dialog.findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), said + "\n" + Golden("PasswordAskLabel"));
  const QFontMetrics labelFont(label->font());
  for (const QString& line : {said, Golden("PasswordAskLabel")})
    EXPECT_GE(label->contentsRect().width(), labelFont.horizontalAdvance(line)) << Escaped(line);
  EXPECT_GE(label->contentsRect().height(), 2 * labelFont.height());

  QPushButton* ok = Button(dialog, "PasswordAskOk");
  QPushButton* cancel = Button(dialog, "PasswordAskCancel");
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(ok->isDefault());
  for (QPushButton* b : {ok, cancel}) {
    EXPECT_GE(b->width(), QFontMetrics(b->font()).horizontalAdvance(b->text())) << Escaped(b->text());
    EXPECT_TRUE(dialog.rect().contains(QRect(b->mapTo(&dialog, QPoint(0, 0)), b->size())));
  }
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_TRUE(Gone());
}

// The keyboard alone: typed text, Tab to each button and back, Enter takes the text, Escape
// cancels; each answer comes once.
TEST_F(QtPasswordDialog, EnterGivesTheTypedPasswordAndEscapeCancels) {
  const QString typed = QString::fromUtf8("\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C-2");  // "пароль-2"
  {
    QDialog& dialog = Ask();
    QLineEdit* field = Field(dialog);
    Type(typed);
    EXPECT_NE(field->displayText(), typed);  // dots, not the letters
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Button(dialog, "PasswordAskOk"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Button(dialog, "PasswordAskCancel"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_TRUE(Answers.empty());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(Gone());
  }
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_EQ(Answers[0], std::optional<std::u16string>(u"\u043F\u0430\u0440\u043E\u043B\u044C-2"));

  QDialog& again = Ask();
  EXPECT_TRUE(Field(again)->text().isEmpty()) << "the last password is still in the field";
  Type("wrong");
  QTest::keyClick(Field(again), Qt::Key_Escape);
  EXPECT_TRUE(Gone());
  ASSERT_EQ(Answers.size(), 2u);
  EXPECT_EQ(Answers[1], std::nullopt);
}

// The window's close takes the dialog with it: one answer, a cancel.
TEST_F(QtPasswordDialog, TheWindowsCloseClosesTheDialog) {
  Ask();
  Type("typed");
  EXPECT_TRUE(Window->close());
  EXPECT_TRUE(Gone());
  EXPECT_FALSE(Window->isVisible());
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_EQ(Answers[0], std::nullopt);
}

}  // namespace
