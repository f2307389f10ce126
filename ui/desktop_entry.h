// Desktop entries (.desktop files): how the desktop names an application
// and the command line that starts it on a document.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace varnick::ui {

// The keys of an entry's [Desktop Entry] group that starting it needs.
struct DesktopEntry {
  QString path;
  QString name;
  QString icon;
  QString exec;
  QString tryExec;
  bool hidden = false;
  bool terminal = false;  // a program for a terminal, which it needs around it
  bool application = true;  // Type is Application (or missing)
  // A web browser (Categories holds WebBrowser, or it takes http URLs):
  // handed a document it can't show, it offers to save it instead.
  bool webBrowser = false;
};

// Reads `path`; nothing when it is no readable regular file of reasonable
// size or has no [Desktop Entry] group.
std::optional<DesktopEntry> ReadDesktopEntry(const QString& path);

// The program and its arguments that start `entry` on `document`, from its
// Exec line. The document is one argument wherever a file or URL field code
// stands (or last, when the line has none), taken as it is: its own "%"
// characters are never expanded. Nothing when the line is empty or badly
// quoted.
std::optional<QStringList> ExecArguments(const DesktopEntry& entry, const QString& document);

}  // namespace varnick::ui
