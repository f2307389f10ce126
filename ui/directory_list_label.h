// The label that shows the directory list's path. A path longer than the
// label is shown with its middle left out, so that both its start and the
// folder's own name stay in sight; the tooltip holds the whole path. The
// label's text is always the whole path.
#pragma once

#include <QLabel>

namespace varnick::ui {

class DirectoryPathLabel : public QLabel {
  Q_OBJECT
 public:
  explicit DirectoryPathLabel(QWidget* parent = nullptr) : QLabel(parent) {}

  void SetPath(const QString& path);
  // The text as drawn at the label's present width and font.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect TextRect() const;
};

}  // namespace varnick::ui
