// varnick: the window program. Opens the main window, which lives as long
// as the program.
#include <QApplication>
#include <QDate>
#include <QDir>

#include "drives.h"
#include "launcher.h"
#include "main_window.h"
#include "text_conversion.h"

namespace {

// The folder that stands for drive C:.
std::filesystem::path DriveC() {
#ifdef _WIN32
  return "C:\\";
#else
  return varnick::ui::ToPath(QDir::homePath());
#endif
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Varnick"));
  QApplication::setApplicationVersion(QStringLiteral(VARNICK_VERSION));

  varnick::ui::SystemLauncher launcher;
  varnick::ui::SystemDrives drives;
  varnick::ui::frmVarnick window({
      .where = {DriveC()},
      .today = [] { return QDate::currentDate(); },
      .launcher = launcher,
      .drives = drives,
      .startFolder = QDir::currentPath(),
  });
  window.Load();
  return app.exec();
}
