// The directory list: the folders from the root down to the current folder,
// then the current folder's subfolders, each indented by its depth. Opening
// an entry (double-click or Enter) makes it the current folder.
#pragma once

#include "ui/list_box.h"

class QDir;

namespace varnick::ui {

class DirectoryList : public ListBox {
  Q_OBJECT
 public:
  explicit DirectoryList(QWidget* parent = nullptr);

  QString Path() const { return path_; }
  // Moves to `folder` and raises pathChanged; false, with nothing changed,
  // when the folder can't be read.
  bool SetPath(const QString& folder);
  // Reads the folder again, keeping the selected entry where it is still
  // there; false, with nothing changed, when the folder can't be read (it
  // is gone, or no folder any more).
  bool Reload();
  // The folder that row `row` stands for.
  QString FolderAt(int row) const;

 signals:
  void pathChanged(const QString& path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Open(int row);
  void Fill(const QDir& dir, const QStringList& subfolders);
  QString path_;
};

}  // namespace varnick::ui
