// Program start on Linux: the Qt application, the window Form1 and the message loop.
// Main (GUI) thread; the font configuration loads beside it while the application is made.
#include <QApplication>
#include <QIcon>

#include "app/player_finder.h"
#include "app/settings.h"
#include "frontend/qt/qt_form.h"
#include "platform/thread/main_thread.h"

int main(int argc, char** argv) {
  mainthread::MarkMainThread();
  PrepareForSearch();
  std::jthread fontConfiguration = LoadFontConfiguration();
  QApplication app(argc, argv);
  if (fontConfiguration.joinable()) fontConfiguration.join();
  InstallQtWakeHook();
  QApplication::setWindowIcon(ProgramIcon());
  // Without them (qt6-translations-l10n) Qt's few own texts stay English.
  LoadQtRussianTexts();

  int rc = 0;
  {
    TQtForm1Window window(Form1SettingsFrom(SettingsPath()));
    window.show();
    rc = QApplication::exec();
  }
  mainthread::SetWakeHook({});
  return rc;
}
