/*
 * Keeps a list's focus and selection in step, and greys its selection while it lacks the focus.
 * The constructor gives the inactive palette muted highlight colours, and initViewItemOption drops
 * the active state so that those colours are used. Both focus events repaint the viewport so that
 * the change shows at once.
 */
#include "ui/list_box.h"

#include <QFocusEvent>
#include <QStyleOptionViewItem>

namespace varnick::ui {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
  QPalette colours = palette();
  colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Inactive, QPalette::Mid));
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Inactive, QPalette::Text));
  setPalette(colours);
}

void ListBox::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);  // makes the first entry current when none is
  const QList<QListWidgetItem*> selected = selectedItems();
  if (!selected.isEmpty()) {
    // NoUpdate moves the focus onto the selected entry without changing the selection.
    setCurrentItem(selected.first(), QItemSelectionModel::NoUpdate);
  } else if (currentItem() && event->reason() != Qt::MouseFocusReason) {  // a click selects for itself
    setCurrentItem(currentItem(), QItemSelectionModel::ClearAndSelect);
  }
  viewport()->update();
}

void ListBox::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  viewport()->update();
}

void ListBox::initViewItemOption(QStyleOptionViewItem* option) const {
  QListWidget::initViewItemOption(option);
  if (!hasFocus()) option->state &= ~QStyle::State_Active;
}

}  // namespace varnick::ui
