// The drive list: a drop-down of the drives' root folders.
#pragma once

#include <QComboBox>

namespace varnick::ui {

class Drives;

class DriveList : public QComboBox {
  Q_OBJECT
 public:
  explicit DriveList(QWidget* parent = nullptr) : QComboBox(parent) {}

  // Lists the drives; the list is read again each time it drops down.
  void SetDrives(const Drives& drives);
  QString Drive() const;
  QStringList Roots() const;
  // Picks `root` (adding it when it is not listed); emits
  // currentIndexChanged when that is a different drive.
  void SetDrive(const QString& root);

  // Lists the drives again; the picked drive stays picked.
  void Refresh();

  void showPopup() override;

 private:
  void AddRoot(const QString& root);
  const Drives* drives_ = nullptr;
};

}  // namespace varnick::ui
