/*
 * Lists the machine's drives and matches paths to them. SystemDrives::List gives the drive letters
 * on Windows; elsewhere it gives the root followed by the mounted volumes that are not kernel or
 * memory file systems. CanOpen tries to list a root's folder. DriveOf picks, from such a list, the
 * longest root that a path lies under, comparing with case as the platform treats it.
 */
#include "ui/drives.h"

#include <QDir>
#include <QStorageInfo>
#include <QtGlobal>
#include <algorithm>
#include <filesystem>

#include "ui/text_conversion.h"

namespace varnick::ui {

namespace {

#ifndef Q_OS_WIN
// Kernel and memory file systems are not places where quote files are kept.
bool IsPseudoFileSystem(const QByteArray& type) {
  static const QByteArrayList kPseudo = {
      "proc",     "sysfs",    "devpts",      "devtmpfs", "tmpfs",     "cgroup",  "cgroup2",
      "mqueue",   "debugfs",  "tracefs",     "securityfs", "pstore",  "bpf",     "configfs",
      "fusectl",  "hugetlbfs", "autofs",     "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",
      "squashfs", "ramfs",    "fuse.gvfsd-fuse", "fuse.portal"};
  return kPseudo.contains(type);
}
#endif

Qt::CaseSensitivity PathCase() {
#ifdef Q_OS_WIN
  return Qt::CaseInsensitive;
#else
  return Qt::CaseSensitive;
#endif
}

}  // namespace

QStringList SystemDrives::List() const {
  QStringList roots;
#ifdef Q_OS_WIN
  for (const QFileInfo& drive : QDir::drives()) roots << QDir::toNativeSeparators(drive.absolutePath());
#else
  roots << QStringLiteral("/");
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString root = volume.rootPath();
    // A volume mounted twice, or mounted over the root, is listed only once.
    if (root == QLatin1String("/") || roots.contains(root) || IsPseudoFileSystem(volume.fileSystemType())) continue;
    roots << root;
  }
  // The root stays first and the rest sort by path, so /media/usb comes before /mnt/data.
  std::sort(roots.begin() + 1, roots.end());
#endif
  return roots;
}

bool SystemDrives::CanOpen(const QString& root) const {
  std::error_code error;
  std::filesystem::directory_iterator listing(ToPath(root), error);
  return !error;
}

QString WithTrailingSeparator(const QString& folder) {
  const QChar separator = QDir::separator();
  return folder.endsWith(separator) ? folder : folder + separator;
}

QString DriveOf(const QString& path, const QStringList& drives) {
  QString best;
  const QString within = WithTrailingSeparator(path);
  for (const QString& root : drives) {
    // Adding a separator to both sides matches only at folder boundaries: with roots / and /home,
    // /home/x/a.txt matches both and /home wins by length, while /homework matches only /, since
    // /home/ is no prefix of /homework/.
    if (within.startsWith(WithTrailingSeparator(root), PathCase()) && root.size() > best.size()) best = root;
  }
  return best;
}

}  // namespace varnick::ui
