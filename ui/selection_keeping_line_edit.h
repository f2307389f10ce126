// A one-line text box that can keep its selection when it loses the focus,
// so the user still sees what is selected in it.
#pragma once

#include <QLineEdit>

namespace varnick::ui {

class SelectionKeepingLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit SelectionKeepingLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  void SetKeepSelection(bool keep) { keepSelection_ = keep; }

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool keepSelection_ = false;
};

}  // namespace varnick::ui
