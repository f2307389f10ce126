// The key files of the desktop (desktop entries, mimeapps.list): groups in
// brackets holding key=value lines.
#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace varnick::ui {

class KeyFile {
 public:
  // The file at `path`; nothing when it is not a regular file (a FIFO or a
  // device would block or never end), can't be read, or is too big to be
  // one of these files.
  static std::optional<KeyFile> Read(const QString& path);
  static KeyFile Parse(const QByteArray& text);

  bool HasGroup(const QString& group) const { return groups_.contains(group); }
  // The value with its escapes (\s \n \t \r \\) resolved; empty when the
  // key is missing. The first of repeated keys counts.
  QString Value(const QString& group, const QString& key) const;

 private:
  QHash<QString, QHash<QString, QString>> groups_;
};

}  // namespace varnick::ui
