// Finding a program the way a shell would, on the PATH of a given
// environment rather than this process's own.
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace varnick::ui {

// The executable file `program` names: itself when it is a path, otherwise
// found on the environment's PATH. Empty when there is none.
QString FindProgram(const QString& program, const QProcessEnvironment& environment);

}  // namespace varnick::ui
