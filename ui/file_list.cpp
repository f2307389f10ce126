#include "file_list.h"

#include <QDir>

namespace varnick::ui {

FileList::FileList(QWidget* parent) : ListBox(parent) {
  connect(this, &QListWidget::itemSelectionChanged, this, [this] {
    if (!filling_ && !SelectedFileName().isEmpty()) emit FileClicked();
  });
  // A click on the file that is already selected changes no selection, yet
  // it names the file again.
  connect(this, &QListWidget::itemClicked, this, [this] {
    if (!SelectedFileName().isEmpty()) emit FileClicked();
  });
  connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit FileDoubleClicked(); });
}

void FileList::SetPath(const QString& folder) {
  path_ = folder;
  filling_ = true;
  clear();
  addItems(QDir(QDir::fromNativeSeparators(folder)).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
  filling_ = false;
}

QString FileList::SelectedFileName() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text();
}

}  // namespace varnick::ui
