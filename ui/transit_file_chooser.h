// The transit file chooser (the form frmFGetFile3). The user picks a file by
// drive, folder and name, or types a path; OK hands it to the main window. OK
// and Cancel only hide the window, so it keeps what the user left in it. Its
// lists are read again each time it is shown, and the folder it shows is
// followed while it is open, as in any file dialog.
#pragma once

#include <QDialog>
#include <QFileSystemWatcher>
#include <QHash>

class QLineEdit;

namespace varnick::ui {

class Drives;
class DirectoryPathLabel;
class DriveList;
class DirectoryList;
class FileList;
class TransitFileTarget;

class TransitFileChooser : public QDialog {
  Q_OBJECT
 public:
  // Loads the chooser (hidden) at `startFolder` and its drive.
  TransitFileChooser(const Drives& drives, const QString& startFolder, TransitFileTarget& target);

 public slots:
  void reject() override;  // the title bar's close control cancels (Esc presses Cancel)

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Watch();
  void StopWatching();
  void OnDriveChange();
  void OnDirectoryChange(const QString& path);
  void OnFileClick();
  void OnOK();
  void OnCancel();
  QString CurrentFolderOn(const QString& drive) const;
  void Refresh();
  void MoveUpFrom(const QString& gone);

  const Drives& drives_;
  TransitFileTarget& target_;
  QLineEdit* txtFileName_ = nullptr;
  DirectoryPathLabel* lblDirName_ = nullptr;
  DriveList* drvDrive_ = nullptr;
  DirectoryList* dirDirectory_ = nullptr;
  FileList* filFiles_ = nullptr;
  QHash<QString, QString> currentFolders_;  // each drive's current folder
  QFileSystemWatcher watcher_;               // the folder shown
};

}  // namespace varnick::ui
