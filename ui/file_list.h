// The file list: the files of one folder (no folders), sorted by name. As
// in a file dialog, while it has the focus its highlighted file is the
// chosen one: tabbing in, the arrows and Space name it, Enter opens it.
#pragma once

#include "ui/list_box.h"

namespace varnick::ui {

class FileList : public ListBox {
  Q_OBJECT
 public:
  explicit FileList(QWidget* parent = nullptr);

  QString Path() const { return path_; }
  void SetPath(const QString& folder);
  // Reads the folder again, keeping the selected file where it is still
  // there; no file is chosen by it.
  void Reload();
  // The selected file's name; empty when none is selected.
  QString SelectedFileName() const;

 signals:
  // The user selected a file (by mouse or keyboard), clicked the one that
  // is selected, or brought the focus to the list while one is selected.
  void fileClicked();
  // The user double-clicked a file, or pressed Enter in the list.
  void fileOpened();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Fill();
  QString path_;
  bool quiet_ = false;  // the selection changes, but not by the user's choice
};

}  // namespace varnick::ui
