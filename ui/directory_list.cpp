/*
 * Fills a list with the folders from the root down to the current folder, followed by that
 * folder's subfolders, each item holding its native full path and its depth as item data. The
 * delegate reads the depth to shift each row right, both when painting and when sizing. SetPath
 * and Reload each read the folder and hand its sorted subfolder names to Fill, which sets path_
 * and rebuilds every item. Opening a row by double-click or Enter goes back through SetPath, so an
 * unreadable folder only beeps.
 */
#include "ui/directory_list.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include "ui/shown_text.h"

namespace varnick::ui {

namespace {

constexpr int kFolderRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;

class IndentingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem indented = option;
    indented.rect.setLeft(option.rect.left() + Indent(index));
    QStyledItemDelegate::paint(painter, indented, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(index), 0);
  }

 private:
  // Eight pixels a level: for C:\A\B the rows C:\, A and B get depths 0, 1 and 2, and B's
  // subfolders get depth 3, so 24 pixels.
  static int Indent(const QModelIndex& index) { return 8 * index.data(kDepthRole).toInt(); }
};

// The folders from the root down to `folder`, each as its full path.
QStringList Ancestry(const QString& folder) {
  QStringList chain;
  QDir dir(folder);
  // cdUp fails at the root, which ends the loop; each step prepends, so the root comes first and
  // `folder` last.
  chain.prepend(dir.absolutePath());
  while (dir.cdUp()) chain.prepend(dir.absolutePath());
  return chain;
}

QString FolderName(const QString& folder) {
  const QString name = QDir(folder).dirName();
  // A root such as "/" or "C:/" is shown by its native path instead of its name.
  return name.isEmpty() || QDir(folder).isRoot() ? QDir::toNativeSeparators(folder) : name;
}

}  // namespace

DirectoryList::DirectoryList(QWidget* parent) : ListBox(parent) {
  setItemDelegate(new IndentingDelegate(this));
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { Open(row(item)); });
}

bool DirectoryList::SetPath(const QString& folder) {
  const QDir dir(QDir::fromNativeSeparators(folder));
  if (!dir.exists() || !dir.isReadable()) return false;
  // Subfolders only, without "." and "..", sorted by name regardless of case; Fill runs before the
  // signal so that path_ is already the new folder.
  Fill(dir, dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
  emit pathChanged(path_);
  return true;
}

bool DirectoryList::Reload() {
  const QDir dir(QDir::fromNativeSeparators(path_));
  if (!dir.exists() || !dir.isReadable()) return false;
  // The selection is kept by its full path, not its row, because Fill rebuilds every item; when
  // that folder is gone, the current folder that Fill selects stays selected.
  const QString selected = FolderAt(currentRow());
  Fill(dir, dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
  for (int row = 0; row < count(); ++row) {
    if (FolderAt(row) == selected) setCurrentRow(row);
  }
  return true;
}

void DirectoryList::Fill(const QDir& dir, const QStringList& subfolders) {
  path_ = QDir::toNativeSeparators(dir.absolutePath());
  clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  int depth = 0;
  for (const QString& ancestor : Ancestry(dir.absolutePath())) {
    auto* item = new QListWidgetItem(open, Shown(FolderName(ancestor)), this);
    item->setData(kFolderRole, QDir::toNativeSeparators(ancestor));
    item->setData(kDepthRole, depth++);
  }
  // The last ancestor row is the current folder itself, which becomes the selection.
  const int current = count() - 1;
  for (const QString& name : subfolders) {
    auto* item = new QListWidgetItem(closed, Shown(name), this);
    item->setData(kFolderRole, QDir::toNativeSeparators(dir.absoluteFilePath(name)));
    item->setData(kDepthRole, depth);
  }
  setCurrentRow(current);
}

QString DirectoryList::FolderAt(int row) const {
  const QListWidgetItem* entry = item(row);
  return entry ? entry->data(kFolderRole).toString() : QString();
}

void DirectoryList::keyPressEvent(QKeyEvent* event) {
  // With no row selected, Enter goes on to ListBox as any other key.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
    Open(currentRow());
    event->accept();
    return;
  }
  ListBox::keyPressEvent(event);
}

void DirectoryList::Open(int row) {
  const QString folder = FolderAt(row);
  if (folder.isEmpty()) return;
  // An unreadable folder leaves the list as it was.
  if (!SetPath(folder)) QApplication::beep();
}

}  // namespace varnick::ui
