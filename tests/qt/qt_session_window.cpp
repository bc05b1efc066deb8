// The window-session suite's driver for the Qt window: the mouse on the start button, the log
// view's text blocks, the application's override cursor, the event loop's part of the pump.
// GUI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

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
  bool Close() override { return Window_->close() && !Window_->isVisible(); }
  bool WaitUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit) override {
    return qttest::PumpUntil(Done, Limit);
  }
  std::string Address(int N) const override { return "127.0.0.6" + std::to_string(N); }
  std::string EndAddress(std::size_t Row) const override { return "127.0.1." + std::to_string(10 + Row); }

 private:
  QPushButton* Start() { return Window_->findChild<QPushButton*>("BitBtn1"); }
  std::unique_ptr<TQtForm1Window> Window_;
};

}  // namespace

std::unique_ptr<TSessionWindow> MakeSessionWindow() { return std::make_unique<TQtSessionWindow>(); }
