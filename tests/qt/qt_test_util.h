// Helpers shared by the Qt front end's suites: the event loop's part of the pump, what the log
// view shows, and byte strings printed escaped in failure messages. GUI thread.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/encoding/cp1251.h"
#include "tests/support/pump.h"
#include "tools/escape/escaped.h"

namespace qttest {

// The event loop's part of testpump::PumpUntil: runs the pending events, waiting up to Span for
// one to come (the timer ends the wait when none does), and the deletions they asked for.
inline void RunEvents(std::chrono::milliseconds Span) {
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(Span);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop until Done() holds; false when Limit passed first.
inline bool PumpUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit = testpump::kWaitLimit) {
  return testpump::PumpUntil(Done, Limit, RunEvents);
}

// Runs the event loop until the window system has shown Window; whether it did within the limit.
inline bool WaitExposed(const QWidget& Window) {
  return PumpUntil([&] { return Window.windowHandle() && Window.windowHandle()->isExposed(); });
}

// Every text block of the view, first to last.
inline QStringList Blocks(const QPlainTextEdit& memo) {
  QStringList out;
  for (QTextBlock b = memo.document()->firstBlock(); b.isValid(); b = b.next()) out << b.text();
  return out;
}

inline QString Decoded(std::string_view bytes) { return QString::fromStdU16String(cp1251::Decode(bytes)); }

// Failure messages through the one escaping helper: bytes as they stand, the view's text by its
// UTF-16 units, so that a wrong byte or code point is visible.
inline std::string Escaped(std::string_view bytes) { return escape::Quoted(bytes); }
inline std::string Escaped(const char* bytes) { return escape::Quoted(bytes); }
inline std::string Escaped(const QString& text) {
  return escape::Quoted(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
}

inline std::string Escaped(const QStringList& lines) {
  std::string out = "[";
  for (qsizetype i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + Escaped(lines[i]);
  return out + "]";
}

}  // namespace qttest
