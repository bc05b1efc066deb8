// Start-up figure of the Qt front end: starts like the program, and ends as soon as the window
// has painted once (with its banner), printing the peak resident memory. `minimal` does the same
// with a bare window of the same toolkit, the yardstick. GUI thread only.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>

#include "app/settings.h"
#include "frontend/qt/qt_form.h"
#include "platform/thread/main_thread.h"

namespace {

// Quits the loop once the watched window has painted.
class TFirstPaint : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) QTimer::singleShot(0, qApp, &QApplication::quit);
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool minimal = argc > 1 && std::strcmp(argv[1], "minimal") == 0;
  mainthread::MarkMainThread();
  std::jthread fontConfiguration;
  if (!minimal) fontConfiguration = LoadFontConfiguration();  // as the program starts
  QApplication app(argc, argv);
  if (fontConfiguration.joinable()) fontConfiguration.join();
  TFirstPaint firstPaint;
  std::unique_ptr<QWidget> window;
  if (minimal) {
    window = std::make_unique<QLabel>(QStringLiteral("minimal"));
  } else {
    InstallQtWakeHook();
    window = std::make_unique<TQtForm1Window>(Form1SettingsFrom(SettingsPath()));
  }
  window->installEventFilter(&firstPaint);
  window->show();
  const int rc = QApplication::exec();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr, "peak_rss_kib %ld\n", usage.ru_maxrss);
  window.reset();
  mainthread::SetWakeHook({});
  return rc;
}
