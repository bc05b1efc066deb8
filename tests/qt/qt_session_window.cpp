// The window-session suite's driver for the Qt window: the mouse on the start button, the log
// view's text blocks, the application's override cursor, the event loop's part of the pump.
// GUI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "frontend/qt/qt_form.h"
#include "tests/qt/qt_test_util.h"
#include "tests/window/session_window.h"

namespace {

class TQtSessionWindow final : public TSessionWindow {
 public:
  void Open(TForm1Settings Settings) override {
    Window_ = std::make_unique<TQtForm1Window>(std::move(Settings));
    Window_->show();
    ASSERT_TRUE(qttest::WaitExposed(*Window_));
  }
  void PressStart(std::string_view Address) override {
    Window_->findChild<QLineEdit*>("Edit1")->setText(QString::fromLatin1(Address.data(), qsizetype(Address.size())));
    QTest::mouseClick(Start(), Qt::LeftButton);
  }
  std::vector<std::u16string> Log() override {
    std::vector<std::u16string> lines;
    for (const QString& block : qttest::Blocks(*Window_->findChild<QPlainTextEdit*>("Memo1")))
      lines.push_back(block.toStdU16String());
    return lines;
  }
  bool StartEnabled() override { return Start()->isEnabled(); }
  // The busy cursor is the application's override, over every widget.
  TCursor Cursor() override {
    const QCursor* over = QApplication::overrideCursor();
    if (!over) return TCursor::Default;
    return over->shape() == Qt::WaitCursor ? TCursor::Busy : TCursor::Other;
  }
  // The window object outlives its close, so it can still be read afterwards.
  // A window closed already (during a dialog) stays closed.
  bool Close() override { return !Window_->isVisible() || (Window_->close() && !Window_->isVisible()); }
  bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit) override {
    return qttest::PumpUntil(Done, Limit);
  }
  // Each answer is given as the user's keys to the next dialog that opens, from a timer of the
  // event loop; the window's close comes while the dialog is open.
  void AnswerPasswordDialogs(std::vector<TDialogAnswer> Answers) override {
    Answers_ = std::move(Answers);
    Next_ = 0;
    Answerer_ = std::make_unique<QTimer>();
    QObject::connect(Answerer_.get(), &QTimer::timeout, [this] {
      QDialog* dialog = Window_->PasswordDialog();
      if (Next_ >= Answers_.size() || !dialog || dialog == Last_ || !dialog->isVisible()) return;
      QWidget* field = QApplication::focusWidget();
      if (!field || field->window() != dialog) return;  // not yet focused
      Last_ = dialog;
      const TDialogAnswer& answer = Answers_[Next_++];
      if (answer.Key == TDialogAnswer::CloseWindow) {
        Window_->close();
        return;
      }
      for (const char16_t c : answer.Typed) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(field, &press);
      }
      QTest::keyClick(field, answer.Key == TDialogAnswer::Enter ? Qt::Key_Return : Qt::Key_Escape);
    });
    Answerer_->start(20);
  }
  std::size_t PasswordDialogsAnswered() override { return Next_; }
  std::string Address(int N) const override { return "127.0.0.6" + std::to_string(N); }
  std::string EndAddress(std::size_t Row) const override { return "127.0.1." + std::to_string(10 + Row); }

 private:
  QPushButton* Start() { return Window_->findChild<QPushButton*>("BitBtn1"); }
  std::vector<TDialogAnswer> Answers_;
  std::size_t Next_ = 0;
  QPointer<QDialog> Last_;  // the dialog answered last, until it has gone
  std::unique_ptr<TQtForm1Window> Window_;
  std::unique_ptr<QTimer> Answerer_;  // after the window: it stops first
};

}  // namespace

std::unique_ptr<TSessionWindow> MakeSessionWindow() { return std::make_unique<TQtSessionWindow>(); }
