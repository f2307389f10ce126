#include "ui/file_list.h"

#include <QDir>
#include <QKeyEvent>
#include <QScopedValueRollback>

#include "ui/shown_text.h"

namespace varnick::ui {
namespace {

// An entry shows its file's name as text is shown (control characters
// written as \xNN) and keeps the name itself, which is the one chosen.
constexpr int kNameRole = Qt::UserRole;

QString NameOf(const QListWidgetItem* item) { return item ? item->data(kNameRole).toString() : QString(); }

}  // namespace

FileList::FileList(QWidget* parent) : ListBox(parent) {
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    if (!quiet_ && !SelectedFileName().isEmpty()) emit fileClicked();
  });
  // A click on the file that is already selected changes no selection, yet
  // it names the file again.
  connect(this, &QListWidget::itemClicked, this, [this] {
    if (!SelectedFileName().isEmpty()) emit fileClicked();
  });
  connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit fileOpened(); });
}

void FileList::SetPath(const QString& folder) {
  path_ = folder;
  Fill();
}

void FileList::Reload() {
  const QString selected = SelectedFileName();
  const QString current = NameOf(currentItem());
  Fill();
  const QScopedValueRollback quiet(quiet_, true);
  for (int row = 0; row < count(); ++row) {
    if (NameOf(item(row)) == current) setCurrentRow(row, QItemSelectionModel::NoUpdate);
    if (NameOf(item(row)) == selected) item(row)->setSelected(true);
  }
}

void FileList::Fill() {
  const QScopedValueRollback quiet(quiet_, true);
  clear();
  for (const QString& name :
       QDir(QDir::fromNativeSeparators(path_)).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
    auto* entry = new QListWidgetItem(Shown(name), this);
    entry->setData(kNameRole, name);
  }
}

// Coming in selects the entry under the focus, so that focus and selection
// agree, and names it: the file highlighted is the file chosen. Coming back
// with the window changes nothing (the box may hold a name typed since),
// nor does the focus event a dialog sends its focus widget when it is
// shown again, which gives it no focus.
void FileList::focusInEvent(QFocusEvent* event) {
  {
    const QScopedValueRollback quiet(quiet_, true);
    ListBox::focusInEvent(event);
  }
  const bool returning = event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
  if (hasFocus() && !returning && !SelectedFileName().isEmpty()) emit fileClicked();
}

// The keys move the highlight and the choice together: Space, or an arrow
// that can't move (the one file of a folder), picks the file under the
// focus; Enter opens it, as OK does.
void FileList::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (event->modifiers() & ~Qt::KeypadModifier) break;
      emit fileOpened();
      return;
    case Qt::Key_Space:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      ListBox::keyPressEvent(event);
      if (currentItem() && !currentItem()->isSelected()) {
        setCurrentItem(currentItem(), QItemSelectionModel::ClearAndSelect);  // names it, as any selection does
      } else if (!SelectedFileName().isEmpty()) {
        emit fileClicked();
      }
      return;
    }
    default: break;
  }
  ListBox::keyPressEvent(event);
}

QString FileList::SelectedFileName() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? QString() : NameOf(selected.first());
}

}  // namespace varnick::ui
