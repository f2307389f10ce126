/*
 * Resolves a program name to an executable path on another environment's PATH, falling back to a
 * default search path when PATH is unset.
 */
#include "ui/program_search.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace varnick::ui {

QString FindProgram(const QString& program, const QProcessEnvironment& environment) {
  if (program.isEmpty()) return {};
  if (program.contains('/')) {
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
  }
  // A PATH that is set but empty gives no folders and finds nothing.
  const QString path = environment.value(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
  QStringList folders;
  for (const QString& folder : path.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
    if (QDir::isAbsolutePath(folder)) folders << folder;  // never the current folder
  }
  // Given no folders, findExecutable would search this process's own PATH.
  return folders.isEmpty() ? QString() : QStandardPaths::findExecutable(program, folders);
}

}  // namespace varnick::ui
