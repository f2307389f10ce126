#include "ui/drive_list.h"

#include <QSignalBlocker>

#include "ui/drives.h"

namespace varnick::ui {

void DriveList::SetDrives(const Drives& drives) {
  drives_ = &drives;
  Refresh();
}

void DriveList::SetDrive(const QString& root) {
  int index = findText(root);
  if (index < 0) {
    addItem(root);
    index = count() - 1;
  }
  setCurrentIndex(index);
}

QStringList DriveList::Roots() const {
  QStringList roots;
  for (int i = 0; i < count(); ++i) roots << itemText(i);
  return roots;
}

void DriveList::showPopup() {
  Refresh();
  QComboBox::showPopup();
}

void DriveList::Refresh() {
  if (!drives_) return;
  const QString current = currentText();
  const QSignalBlocker quiet(this);  // the picked drive stays; nothing changes
  clear();
  addItems(drives_->List());
  if (!current.isEmpty()) {
    if (findText(current) < 0) addItem(current);
    setCurrentIndex(findText(current));
  }
}

}  // namespace varnick::ui
