#include "ui/file_list.h"

#include <QDir>
#include <QScopedValueRollback>

namespace varnick::ui {

FileList::FileList(QWidget* parent) : ListBox(parent) {
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    if (!quiet_ && !SelectedFileName().isEmpty()) emit fileClicked();
  });
  // A click on the file that is already selected changes no selection, yet
  // it names the file again.
  connect(this, &QListWidget::itemClicked, this, [this] {
    if (!SelectedFileName().isEmpty()) emit fileClicked();
  });
  connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit fileDoubleClicked(); });
}

void FileList::SetPath(const QString& folder) {
  path_ = folder;
  Fill();
}

void FileList::Reload() {
  const QString selected = SelectedFileName();
  const QString current = currentItem() ? currentItem()->text() : QString();
  Fill();
  const QScopedValueRollback quiet(quiet_, true);
  for (int row = 0; row < count(); ++row) {
    if (item(row)->text() == current) setCurrentRow(row, QItemSelectionModel::NoUpdate);
    if (item(row)->text() == selected) item(row)->setSelected(true);
  }
}

void FileList::Fill() {
  const QScopedValueRollback quiet(quiet_, true);
  clear();
  addItems(QDir(QDir::fromNativeSeparators(path_)).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
}

// Tabbing in selects the entry under the focus, so that focus and selection
// agree, but chooses no file: a name typed in the box is not replaced.
void FileList::focusInEvent(QFocusEvent* event) {
  const QScopedValueRollback quiet(quiet_, true);
  ListBox::focusInEvent(event);
}

QString FileList::SelectedFileName() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text();
}

}  // namespace varnick::ui
