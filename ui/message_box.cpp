/*
 * Builds and runs the program's one modal error box, with the text made printable and shown as
 * plain text.
 */
#include "ui/message_box.h"

#include <QMessageBox>

#include "ui/shown_text.h"

namespace varnick::ui {

void ShowError(QWidget* parent, const QString& text, const QString& detail) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"), Shown(text), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDetailedText(detail);
  box.exec();
}

}  // namespace varnick::ui
