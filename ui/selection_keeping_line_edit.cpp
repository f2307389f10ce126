/*
 * Restores the line edit's selection, direction included, after the base focus-out handler clears
 * it.
 */
#include "ui/selection_keeping_line_edit.h"

namespace varnick::ui {

void SelectionKeepingLineEdit::focusOutEvent(QFocusEvent* event) {
  const int start = selectionStart();
  const int length = selectedText().size();
  const bool cursorAtStart = cursorPosition() == start;
  QLineEdit::focusOutEvent(event);  // drops the selection
  if (!keepSelection_ || start < 0 || length == 0) return;
  // Selecting backwards from the end puts the cursor back at the start.
  if (cursorAtStart) {
    setSelection(start + length, -length);
  } else {
    setSelection(start, length);
  }
}

}  // namespace varnick::ui
