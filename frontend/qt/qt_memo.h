// The log view Memo1 as a Qt widget: a read-only plain-text view that takes whole entries of
// CP1251 bytes and shows each as the shared display rule gives it. GUI thread only.
#pragma once

#include <QPlainTextEdit>
#include <span>
#include <string>
#include <string_view>

class QTextCursor;

class TQtMemo : public QPlainTextEdit {
 public:
  explicit TQtMemo(QWidget* parent = nullptr);

  // Appends one entry by logview::DisplayLines: each display line becomes one text block at the
  // end, and the view scrolls to it.
  void AppendEntry(std::string_view bytes);
  // Appends the entries in turn as one edit of the document: the blocks AppendEntry would make
  // for each, with one layout pass and one scroll instead of one per entry.
  void AppendEntries(std::span<const std::string> entries);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void InsertEntry(QTextCursor& cursor, std::string_view bytes);
  void ScrollToEnd();

  // QPlainTextEdit cannot tell a fresh document from one holding a single empty line, so the
  // first entry is remembered here: it fills the first block instead of starting a new one.
  bool HasEntries_ = false;
  // Entries came while the view was hidden: it scrolls to the end once shown.
  bool ScrollOnShow_ = false;
};
