// The log view's append on Qt: display lines become text blocks, never re-interpreted as rich
// text or re-split. GUI thread only.
#include "frontend/qt/qt_memo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <utility>

#include "platform/ui/log_text.h"

TQtMemo::TQtMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setFrameStyle(QFrame::Box | QFrame::Plain);  // flat single line, not sunken
  setLineWidth(1);
  setTabChangesFocus(true);  // Tab walks on to the next control, as in the rest of the window
}

void TQtMemo::AppendEntry(std::string_view bytes) {
  const std::string entry(bytes);
  AppendEntries(std::span(&entry, 1));
}

void TQtMemo::AppendEntries(std::span<const std::string> entries) {
  if (entries.empty()) return;
  QTextCursor cursor(document());
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::End);
  for (const std::string& entry : entries) InsertEntry(cursor, entry);
  cursor.endEditBlock();
  ScrollToEnd();
}

void TQtMemo::InsertEntry(QTextCursor& cursor, std::string_view bytes) {
  for (const std::u16string& line : logview::DisplayLines(bytes)) {
    if (HasEntries_) cursor.insertBlock();
    HasEntries_ = true;
    // Lone CRs are gone and LFs have split the lines already, so insertText makes no new block.
    cursor.insertText(QString::fromStdU16String(line));
  }
}

void TQtMemo::ScrollToEnd() {
  // A hidden view has no width to lay its lines out at yet (the window's first show gives it
  // one and lays them out again), so it lays out nothing now: the caret is at the end already
  // when text was only ever appended there, and the scroll waits for the show.
  if (!isVisible() && textCursor().atEnd()) {
    ScrollOnShow_ = true;
    return;
  }
  moveCursor(QTextCursor::End);
  ensureCursorVisible();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TQtMemo::showEvent(QShowEvent* event) {
  QPlainTextEdit::showEvent(event);
  if (std::exchange(ScrollOnShow_, false)) ScrollToEnd();
}
