// The machine's drives as the transit file chooser offers them. On Windows
// these are the drive letters; elsewhere the mounted file systems, each by
// its root folder. Paths are in the system's own form (native separators).
#pragma once

#include <QString>
#include <QStringList>

namespace varnick::ui {

class Drives {
 public:
  virtual ~Drives() = default;
  // Root folders, the file system root (or the first drive letter) first.
  virtual QStringList List() const = 0;
  // False when the drive's root can't be opened: no medium, not ready,
  // not readable.
  virtual bool CanOpen(const QString& root) const = 0;
};

class SystemDrives : public Drives {
 public:
  QStringList List() const override;
  bool CanOpen(const QString& root) const override;
};

// The drive that holds `path`: the longest root in `drives` that it lies
// under; empty when none does.
QString DriveOf(const QString& path, const QStringList& drives);

// The path with the system's separator at its end (added unless it is
// there already).
QString WithTrailingSeparator(const QString& folder);

}  // namespace varnick::ui
