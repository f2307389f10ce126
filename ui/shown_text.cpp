#include "ui/shown_text.h"

#include <QTextDocument>

#include "varnick/engine.h"

namespace varnick::ui {

// Through UTF-8, which keeps every character and leaves control characters
// single bytes.
QString Shown(const QString& text) { return QString::fromStdString(PrintableText(text.toStdString())); }

QString PlainToolTip(const QString& text) {
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

}  // namespace varnick::ui
