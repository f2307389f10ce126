// varnick: the window program. Opens the main window, which lives as long
// as the program.
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QMessageBox>

#include "ui/drives.h"
#include "ui/launcher.h"
#include "ui/main_window.h"
#include "ui/shown_text.h"
#include "ui/text_conversion.h"
#include "varnick/engine.h"
#include "varnick/file_system.h"

int main(int argc, char** argv) {
  // Both set-ups run before QApplication exists, just as in varnick-merge.
  varnick::AllowManyOpenFiles();
  varnick::ReportFailedWritesInsteadOfSignals();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Varnick"));
  QApplication::setApplicationVersion(QStringLiteral(VARNICK_VERSION));

  // Without drive C: there is no data folder to open, so the cause is shown and the program exits
  // with 1 before any window exists.
  const varnick::Result<std::filesystem::path> driveC = varnick::DefaultDriveC();
  if (!driveC) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Varnick"),
                    varnick::ui::Shown(varnick::ui::FromEngineText(driveC.error().cause)));
    // Plain text, so characters in the cause that look like markup show as they are.
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return 1;
  }

  varnick::ui::SystemLauncher launcher;
  varnick::ui::SystemDrives drives;
  varnick::ui::MainWindow window({
      .where = {*driveC},
      .today = [] { return QDate::currentDate(); },
      .launcher = launcher,
      .drives = drives,
      .startFolder = QDir::currentPath(),
  });
  // Load runs before the event loop starts; the window stays on the stack until exec returns.
  window.Load();
  return app.exec();
}
