/*
 * Reads desktop key files into groups of raw values and resolves escapes only when a value is
 * asked for. Read checks the file's kind and size before Parse splits it into lines, and Value
 * unescapes the stored text.
 */
#include "ui/key_file.h"

#include <QFile>
#include <QFileInfo>

namespace varnick::ui {

namespace {

constexpr qint64 kLargestKeyFile = 1 << 20;

QString Unescaped(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    // A lone backslash at the very end of the value is kept as it is.
    if (c != '\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    switch (value[++i].unicode()) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // Any other escape, such as \; in a list, passes through with its backslash so that later
      // list or Exec handling still sees it.
      default: out += '\\'; out += value[i];  // kept for the list or Exec rules
    }
  }
  return out;
}

}  // namespace

std::optional<KeyFile> KeyFile::Read(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kLargestKeyFile) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Reading one byte past the limit catches a file that grew after it was sized.
  const QByteArray text = file.read(kLargestKeyFile + 1);
  if (text.size() > kLargestKeyFile) return std::nullopt;
  return Parse(text);
}

KeyFile KeyFile::Parse(const QByteArray& text) {
  KeyFile keys;
  QHash<QString, QString>* group = nullptr;
  for (const QByteArray& rawLine : text.split('\n')) {
    const QString line = QString::fromUtf8(rawLine).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (line.startsWith('[') && line.endsWith(']')) {
      // A repeated group header reopens the same group, so the keys of both sections merge.
      group = &keys.groups_[line.mid(1, line.size() - 2)];
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    // Lines before the first group, and lines with nothing before the equals sign, are skipped.
    if (!group || equals <= 0) continue;
    const QString key = line.left(equals).trimmed();
    if (!group->contains(key)) group->insert(key, line.mid(equals + 1).trimmed());
  }
  return keys;
}

QString KeyFile::Value(const QString& group, const QString& key) const {
  const auto found = groups_.constFind(group);
  if (found == groups_.constEnd()) return {};
  return Unescaped(found->value(key));
}

}  // namespace varnick::ui
