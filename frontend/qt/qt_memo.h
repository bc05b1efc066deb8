// The log view Memo1 as a Qt widget: a read-only plain-text view that takes whole entries of
// CP1251 bytes and shows each as the shared display rule gives it. GUI thread only.
#pragma once

#include <QPlainTextEdit>
#include <string_view>

class TQtMemo : public QPlainTextEdit {
 public:
  explicit TQtMemo(QWidget* parent = nullptr);

  // Appends one entry by logview::DisplayLines: each display line becomes one text block at the
  // end, and the view scrolls to it.
  void AppendEntry(std::string_view bytes);

 private:
  // QPlainTextEdit cannot tell a fresh document from one holding a single empty line, so the
  // first entry is remembered here: it fills the first block instead of starting a new one.
  bool HasEntries_ = false;
};
