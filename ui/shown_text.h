// Text that the windows show and that may hold names from files (a symbol,
// a file or folder name, the last merged file): shown as the text it is.
#pragma once

#include <QString>

namespace varnick::ui {

// Control characters written as \xNN, as the engine's PrintableText does.
QString Shown(const QString& text);

// A tooltip takes text that looks like markup for rich text; this one is
// always shown as written.
QString PlainToolTip(const QString& text);

}  // namespace varnick::ui
