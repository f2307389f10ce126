#include "ui/launcher.h"

#include <QProcess>

#include "varnick/engine.h"

#ifdef Q_OS_WIN
#include <QFileInfo>
#include <QDesktopServices>
#include <QUrl>
#endif

namespace varnick::ui {

QString ClassicProgramPath(OutsideProgram program) {
  switch (program) {
    case OutsideProgram::WordProcessor: return QStringLiteral("C:\\Progra~1\\Access~1\\WordPad.exe ");
    case OutsideProgram::TextEditor: return QStringLiteral("C:\\Windows\\NotePad.exe ");
  }
  return {};
}

QString ClassicCommandLine(const LaunchRequest& request) {
  return ClassicProgramPath(request.program) + request.document;
}

#ifdef Q_OS_WIN
void SystemLauncher::Start(const LaunchRequest& request, LaunchFailed failed) {
  const QString program = ClassicProgramPath(request.program).trimmed();
  bool started = false;
  if (QFileInfo::exists(program)) {
    QProcess process;
    process.setProgram(program);
    process.setNativeArguments(request.document);  // appended unquoted, as the command line has it
    started = process.startDetached();
  } else {
    started = QDesktopServices::openUrl(QUrl::fromLocalFile(request.document));
  }
  if (!started) failed({});
}
#else
void SystemLauncher::Start(const LaunchRequest& request, LaunchFailed failed) {
  // Not a child of anything: an opener still running when the program ends
  // is left to run, not killed.
  auto* opener = new QProcess;
  QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, failed](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;  // finished reports the rest
    opener->deleteLater();
    failed(opener->errorString());
  });
  QObject::connect(opener, &QProcess::finished, opener, [opener, failed](int code, QProcess::ExitStatus status) {
    opener->deleteLater();
    if (status == QProcess::NormalExit && code == 0) return;
    const QString said = QString::fromLocal8Bit(opener->readAllStandardError()).trimmed();
    failed(said.isEmpty() ? opener->errorString() : said);
  });
  opener->setStandardOutputFile(QProcess::nullDevice());
  opener->setChildProcessModifier(RestoreWriteSignals);
  opener->start(opener_, {request.document});
}
#endif

}  // namespace varnick::ui
