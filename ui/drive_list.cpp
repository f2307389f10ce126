#include "ui/drive_list.h"

#include <QSignalBlocker>

#include "ui/drives.h"
#include "ui/shown_text.h"

namespace varnick::ui {

// An entry shows its root as text is shown (a mount point may carry a
// medium's label, control characters and all) and keeps the root itself.
void DriveList::AddRoot(const QString& root) { addItem(Shown(root), root); }

QString DriveList::Drive() const { return currentData().toString(); }

void DriveList::SetDrives(const Drives& drives) {
  drives_ = &drives;
  Refresh();
}

void DriveList::SetDrive(const QString& root) {
  int index = findData(root);
  if (index < 0) {
    AddRoot(root);
    index = count() - 1;
  }
  setCurrentIndex(index);
}

QStringList DriveList::Roots() const {
  QStringList roots;
  for (int i = 0; i < count(); ++i) roots << itemData(i).toString();
  return roots;
}

void DriveList::showPopup() {
  Refresh();
  QComboBox::showPopup();
}

void DriveList::Refresh() {
  if (!drives_) return;
  const QString current = Drive();
  const QSignalBlocker quiet(this);  // the picked drive stays; nothing changes
  clear();
  for (const QString& root : drives_->List()) AddRoot(root);
  if (!current.isEmpty()) {
    if (findData(current) < 0) AddRoot(current);
    setCurrentIndex(findData(current));
  }
}

}  // namespace varnick::ui
