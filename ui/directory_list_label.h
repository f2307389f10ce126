// A label that shows a path: the chooser's directory list's path, the main
// window's progress line (the history file a merge is at). A path longer
// than the label is shown with its middle left out, so that both its start
// and the file's or folder's own name stay in sight. The label's text is
// always the whole path (SetPath also puts it in the tooltip).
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
