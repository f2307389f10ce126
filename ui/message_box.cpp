#include "ui/message_box.h"

#include <QMessageBox>

namespace varnick::ui {

void ShowError(QWidget* parent, const QString& text, const QString& detail) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"), text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDetailedText(detail);
  box.exec();
}

}  // namespace varnick::ui
