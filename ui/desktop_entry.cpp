#include "ui/desktop_entry.h"

#include "ui/key_file.h"

namespace varnick::ui {

namespace {

const QString kGroup = QStringLiteral("Desktop Entry");

// The Exec line split into arguments: blanks separate them, double quotes
// group them, and inside quotes a backslash takes the next character as it
// is. Field codes are still in the arguments.
std::optional<QStringList> SplitExec(const QString& exec) {
  QStringList arguments;
  QString current;
  bool inArgument = false;
  bool quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        if (c == '\\' && i + 1 < exec.size()) ++i;
        current += exec[i];
      }
    } else if (c == ' ' || c == '\t') {
      if (inArgument) arguments << current;
      current.clear();
      inArgument = false;
    } else {
      inArgument = true;
      if (c == '"') {
        quoted = true;
      } else {
        current += c;
      }
    }
  }
  if (quoted) return std::nullopt;
  if (inArgument) arguments << current;
  return arguments;
}

bool IsDocumentCode(QChar code) { return code == 'f' || code == 'F' || code == 'u' || code == 'U'; }

// One argument with its field codes replaced; the codes that stand for
// nothing here (deprecated ones, %i inside an argument) are dropped.
QString Expanded(const QString& argument, const DesktopEntry& entry, const QString& document, bool* tookDocument) {
  QString out;
  for (qsizetype i = 0; i < argument.size(); ++i) {
    if (argument[i] != '%' || i + 1 == argument.size()) {
      out += argument[i];
      continue;
    }
    const QChar code = argument[++i];
    if (IsDocumentCode(code)) {
      out += document;
      *tookDocument = true;
    } else if (code == '%') {
      out += '%';
    } else if (code == 'c') {
      out += entry.name;
    } else if (code == 'k') {
      out += entry.path;
    }
  }
  return out;
}

// A list value of a desktop entry ("a;b;") holds `item`.
bool ListHolds(const QString& list, QLatin1String item) { return list.split(';', Qt::SkipEmptyParts).contains(item); }

}  // namespace

std::optional<DesktopEntry> ReadDesktopEntry(const QString& path) {
  const std::optional<KeyFile> keys = KeyFile::Read(path);
  if (!keys || !keys->HasGroup(kGroup)) return std::nullopt;
  const QString type = keys->Value(kGroup, QStringLiteral("Type"));
  const QString types = keys->Value(kGroup, QStringLiteral("MimeType"));
  return DesktopEntry{
      .path = path,
      .name = keys->Value(kGroup, QStringLiteral("Name")),
      .icon = keys->Value(kGroup, QStringLiteral("Icon")),
      .exec = keys->Value(kGroup, QStringLiteral("Exec")),
      .tryExec = keys->Value(kGroup, QStringLiteral("TryExec")),
      .hidden = keys->Value(kGroup, QStringLiteral("Hidden")) == QLatin1String("true"),
      .terminal = keys->Value(kGroup, QStringLiteral("Terminal")) == QLatin1String("true"),
      .application = type.isEmpty() || type == QLatin1String("Application"),
      .webBrowser = ListHolds(keys->Value(kGroup, QStringLiteral("Categories")), QLatin1String("WebBrowser")) ||
                    ListHolds(types, QLatin1String("x-scheme-handler/http")) ||
                    ListHolds(types, QLatin1String("x-scheme-handler/https")),
  };
}

std::optional<QStringList> ExecArguments(const DesktopEntry& entry, const QString& document) {
  const std::optional<QStringList> split = SplitExec(entry.exec);
  // The program itself is never a field code: the document is no program.
  if (!split || split->isEmpty() || split->first().startsWith('%')) return std::nullopt;
  QStringList arguments;
  bool tookDocument = false;
  for (const QString& argument : *split) {
    if (argument == QLatin1String("%i")) {
      if (!entry.icon.isEmpty()) arguments << QStringLiteral("--icon") << entry.icon;
      continue;
    }
    const QString expanded = Expanded(argument, entry, document, &tookDocument);
    // A lone code that stands for nothing leaves no empty argument behind.
    if (!expanded.isEmpty() || !argument.startsWith('%')) arguments << expanded;
  }
  if (arguments.first().isEmpty()) return std::nullopt;
  if (!tookDocument) arguments << document;
  return arguments;
}

}  // namespace varnick::ui
