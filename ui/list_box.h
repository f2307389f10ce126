// The base of the directory and file lists: a list in which the keyboard
// focus and the selection agree, as in a Windows list box, and whose
// selection shows plainly whether the list has the focus.
#pragma once

#include <QListWidget>

namespace varnick::ui {

class ListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit ListBox(QWidget* parent = nullptr);

 protected:
  // Gaining the focus marks the selected entry as current; with nothing
  // selected, the entry the focus lands on becomes the selection.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Without the focus, the selection is drawn in the quieter inactive colours.
  void initViewItemOption(QStyleOptionViewItem* option) const override;
};

}  // namespace varnick::ui
