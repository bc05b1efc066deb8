// The Qt front end's window Form1: realises the stored layout as widgets, implements the window
// operations the window logic uses, and owns that logic (TForm1). GUI thread only (the font
// configuration's loading runs on a thread of its own).
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/unit1.h"
#include "platform/ui/form_view.h"

class TQtMemo;

class TQtForm1Window : public QWidget, public TFormView {
 public:
  // Builds every control from kForm1Layout and runs FormCreate; the window is not yet shown.
  explicit TQtForm1Window(TForm1Settings Settings);
  // Runs the close path first if the window was never closed, so the connection ends while
  // every control still exists; takes back its busy cursor.
  ~TQtForm1Window() override;

  TForm1& Form() { return *Form1_; }
  // The widget realising the layout's control of that name, or nullptr.
  QWidget* Control(std::string_view Name) const;

  // TFormView
  void AppendLog(std::string_view Memo, TLogKind Kind, std::string_view bytes) override;
  std::string Text(std::string_view Edit) const override;
  void SetText(std::string_view Edit, std::string_view bytes) override;
  void SetEnabled(std::string_view Control, bool enabled) override;
  void SetBusyCursor(bool busy) override;
  void CloseWindow() override;
  bool AsksForPassword() const override { return true; }
  void AskPassword(std::string_view Question, TPasswordAnswer Answer) override;
  // The password dialog while it is open, or nullptr.
  QDialog* PasswordDialog() const { return PasswordDialog_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void RunClosePath();
  // Runs a step of the window logic that writes several log entries (the banner, the close
  // path) and appends what it wrote as one edit, laid out and scrolled to once.
  template <class Step>
  void AsOneEdit(Step step);

  std::vector<QWidget*> Controls_;  // one per layout control, in the layout's order
  bool Centred_ = false;
  bool Closed_ = false;
  bool BusyCursor_ = false;  // this window's override cursor is on the application's stack
  bool Collecting_ = false;  // a step of the logic runs in AsOneEdit: its entries wait in Collected_
  std::vector<std::pair<TQtMemo*, std::string>> Collected_;
  QPointer<QDialog> PasswordDialog_;
  std::unique_ptr<TForm1> Form1_;
};

// The face every control uses: the layout's face where installed, else a sans-serif face with
// Cyrillic glyphs, at the layout's pixel height.
QFont FormFont(const TFormDef& form);

// The program's icon, the gear.
QIcon ProgramIcon();

// Qt's own Russian texts (the edit field's context menu, the standard buttons) from the system's
// Qt translations, whatever the locale, as every other text of the window is Russian; whether
// they were there. GUI thread, after the QApplication exists.
bool LoadQtRussianTexts();

// Loads the system's font configuration, the slowest part of Qt's font database, on a thread
// of its own. Started just before the QApplication is made, it runs while Qt connects to the
// display, and the window's first text finds it loaded. Join the thread (or let it go out of
// scope) before the first widget is made; without a thread to start, Qt loads it itself later.
std::jthread LoadFontConfiguration();

// Makes calls queued for the main thread by other threads run on Qt's event loop. Call once
// from the GUI thread after the QApplication exists.
void InstallQtWakeHook();
