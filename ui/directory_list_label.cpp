#include "ui/directory_list_label.h"

#include <QPainter>
#include <QStyle>

#include "ui/shown_text.h"

namespace varnick::ui {

void DirectoryPathLabel::SetPath(const QString& path) {
  const QString shown = Shown(path);
  setText(shown);
  setToolTip(PlainToolTip(shown));
}

QString DirectoryPathLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, TextRect().width());
}

// Where QLabel would draw the text: inside the frame and margin, after the
// indent that a framed label keeps from its border.
QRect DirectoryPathLabel::TextRect() const {
  QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const int indentation = indent() >= 0 ? indent() : (frameWidth() > 0 ? fontMetrics().horizontalAdvance('x') / 2 : 0);
  if (alignment() & Qt::AlignLeft) area.setLeft(area.left() + indentation);
  if (alignment() & Qt::AlignRight) area.setRight(area.right() - indentation);
  return area;
}

void DirectoryPathLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  style()->drawItemText(&painter, TextRect(), static_cast<int>(alignment()), palette(), isEnabled(), ShownText(),
                        foregroundRole());
}

}  // namespace varnick::ui
