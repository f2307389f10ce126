#include "launcher.h"

#include <QProcess>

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

bool SystemLauncher::Start(const LaunchRequest& request) {
#ifdef Q_OS_WIN
  const QString program = ClassicProgramPath(request.program).trimmed();
  if (QFileInfo::exists(program)) {
    QProcess process;
    process.setProgram(program);
    process.setNativeArguments(request.document);  // appended unquoted, as the command line has it
    return process.startDetached();
  }
  return QDesktopServices::openUrl(QUrl::fromLocalFile(request.document));
#else
  return QProcess::startDetached(QStringLiteral("xdg-open"), {request.document});
#endif
}

}  // namespace varnick::ui
