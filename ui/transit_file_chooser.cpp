#include "ui/transit_file_chooser.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <array>

#include "ui/control_table.h"
#include "ui/directory_list.h"
#include "ui/directory_list_label.h"
#include "ui/drive_list.h"
#include "ui/drives.h"
#include "ui/file_list.h"
#include "ui/message_box.h"
#include "ui/transit_file_target.h"

namespace varnick::ui {

namespace {

using enum ControlKind;

constexpr std::array kControls = {
    // name             kind           caption         left  top   width height other           tab
    Control{"lblFileName",    Label,         "File Name:",    120,  120, 1215,  255, kPlain,          0},
    Control{"txtFileName",    TextBox,       "",              120,  360, 2535,  285, kPlain,          1},
    Control{"lblDirectories", Label,         "Directories:", 2880,  120, 1215,  255, kPlain,          2},
    Control{"cmdCancel",      Button,        "&Cancel",      1320, 3840, 1335,  495, kCancelButton,   3},
    Control{"cmdOK",          Button,        "&OK",          3000, 3840, 1215,  495, kDefaultButton,  4},
    Control{"drvDrive",       DriveListBox,  "",             2880, 3360, 2655,  315, kPlain,          5},
    Control{"lblDrive",       Label,         "Drive:",       2880, 3120, 1215,  255, kPlain,          6},
    Control{"dirDirectory",   DirListBox,    "",             2880,  720, 2655, 2232, kPlain,          7},
    Control{"lblDirName",     PathLabel,     "",             2880,  360, 2655,  255, kSingleBorder,   8},
    Control{"filFiles",       FileListBox,   "",              120,  720, 2535, 2952, kPlain,          9},
};

constexpr FormTable kForm{"frmFGetFile3", "Select Transit file", 5640, 4560, nullptr, 0, kControls};

}  // namespace

TransitFileChooser::TransitFileChooser(const Drives& drives, const QString& startFolder, TransitFileTarget& target)
    : drives_(drives), target_(target) {
  const Form form = BuildForm(*this, kForm);
  txtFileName_ = form.Get<QLineEdit>("txtFileName");
  lblDirName_ = form.Get<DirectoryPathLabel>("lblDirName");
  drvDrive_ = form.Get<DriveList>("drvDrive");
  dirDirectory_ = form.Get<DirectoryList>("dirDirectory");
  filFiles_ = form.Get<FileList>("filFiles");

  connect(dirDirectory_, &DirectoryList::pathChanged, this, &TransitFileChooser::OnDirectoryChange);
  connect(filFiles_, &FileList::fileClicked, this, &TransitFileChooser::OnFileClick);
  connect(filFiles_, &FileList::fileOpened, this, [this] {
    if (!filFiles_->SelectedFileName().isEmpty()) OnFileClick();  // an empty list keeps a typed name
    OnOK();
  });
  connect(form.Get<QPushButton>("cmdOK"), &QPushButton::clicked, this, &TransitFileChooser::OnOK);
  connect(form.Get<QPushButton>("cmdCancel"), &QPushButton::clicked, this, &TransitFileChooser::OnCancel);

  // Everything starts at the process's current drive and folder.
  const QString start = QDir::toNativeSeparators(QDir(startFolder).absolutePath());
  const QSignalBlocker quiet(drvDrive_);
  drvDrive_->SetDrives(drives_);
  if (!dirDirectory_->SetPath(start)) dirDirectory_->SetPath(QDir::toNativeSeparators(QDir::rootPath()));
  drvDrive_->SetDrive(DriveOf(dirDirectory_->Path(), drvDrive_->Roots()));
  lblDirName_->SetPath(dirDirectory_->Path());
  // The watch holds the folder open; on Windows a folder removed while it is
  // held stays until it is let go, so it is let go before reading again.
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    StopWatching();
    if (!isVisible()) return;
    Refresh();
    Watch();
  });
  connect(drvDrive_, &QComboBox::currentIndexChanged, this, &TransitFileChooser::OnDriveChange);
  txtFileName_->setFocus();
  CentreOnScreen(*this);
}

void TransitFileChooser::reject() { OnCancel(); }

void TransitFileChooser::OnDriveChange() {
  const QString drive = drvDrive_->Drive();
  if (drive.isEmpty()) return;
  if (drives_.CanOpen(drive) &&
      (dirDirectory_->SetPath(CurrentFolderOn(drive)) || dirDirectory_->SetPath(drive))) {
    return;
  }
  ShowError(this, QStringLiteral("Drive error!"));
  // Back to the drive the directory list is on; that change runs this
  // handler once more.
  drvDrive_->SetDrive(DriveOf(dirDirectory_->Path(), drvDrive_->Roots()));
}

void TransitFileChooser::OnDirectoryChange(const QString& path) {
  filFiles_->SetPath(path);
  lblDirName_->SetPath(path);
  currentFolders_.insert(DriveOf(path, drvDrive_->Roots()), path);
  if (isVisible()) Watch();
}

void TransitFileChooser::showEvent(QShowEvent* event) {
  Refresh();
  Watch();
  QDialog::showEvent(event);
}

// Changes are followed only while the chooser is shown: hidden, it holds no
// folder open, and the next show reads everything again.
void TransitFileChooser::hideEvent(QHideEvent* event) {
  StopWatching();
  QDialog::hideEvent(event);
}

void TransitFileChooser::Watch() {
  StopWatching();
  watcher_.addPath(QDir::fromNativeSeparators(dirDirectory_->Path()));
}

void TransitFileChooser::StopWatching() {
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
}

// What was read when the chooser was last shown may have changed since:
// drives come and go, files and folders are made and removed.
void TransitFileChooser::Refresh() {
  if (dirDirectory_->Reload()) {
    filFiles_->Reload();
  } else {
    MoveUpFrom(dirDirectory_->Path());
  }
  drvDrive_->Refresh();  // after the move, so that a drive that is gone is not kept as the picked one
}

// The folder shown is gone or can't be read any more: the nearest folder
// above it that can be read takes its place, and the drive list follows
// it there.
void TransitFileChooser::MoveUpFrom(const QString& gone) {
  QString folder = QDir::fromNativeSeparators(gone);
  for (;;) {
    const QString parent = QDir::cleanPath(folder + QStringLiteral("/.."));
    if (parent == folder || parent.isEmpty()) break;
    folder = parent;
    if (dirDirectory_->SetPath(QDir::toNativeSeparators(folder))) break;
  }
  if (QDir::toNativeSeparators(folder) != dirDirectory_->Path()) {
    dirDirectory_->SetPath(QDir::toNativeSeparators(QDir::rootPath()));
  }
  const QSignalBlocker quiet(drvDrive_);
  drvDrive_->SetDrive(DriveOf(dirDirectory_->Path(), drvDrive_->Roots()));
}

void TransitFileChooser::OnFileClick() { txtFileName_->setText(filFiles_->SelectedFileName()); }

void TransitFileChooser::OnOK() {
  const QString typed = txtFileName_->text();
  if (typed.isEmpty()) {
    ShowError(this, QStringLiteral("No file is selected!"));
    return;
  }
  const QString selected = filFiles_->SelectedFileName();
  const QString result = selected == typed ? WithTrailingSeparator(filFiles_->Path()) + selected : typed;
  hide();
  target_.SetTransitFile(result);
  target_.FocusTransitFile();
}

void TransitFileChooser::OnCancel() {
  target_.FocusTransitFile();
  hide();
}

QString TransitFileChooser::CurrentFolderOn(const QString& drive) const {
  const QString folder = currentFolders_.value(drive);
  return !folder.isEmpty() && QDir(folder).exists() ? folder : drive;
}

}  // namespace varnick::ui
