/*
 * Collects the desktop's handlers for a MIME type. The XDG folder lists are built once from the
 * environment, and both the association files and the desktop file lookups use them. The
 * association files are walked in priority order, and each listed desktop file ID is resolved to
 * an entry. An ID keeps the place of its first mention, so the earliest file to name it decides
 * its rank.
 */
#include "ui/mime_applications.h"

#include <QDir>

#include "ui/key_file.h"
#include "ui/program_search.h"

namespace varnick::ui {

namespace {

struct XdgFolders {
  QStringList config;  // XDG_CONFIG_HOME, then XDG_CONFIG_DIRS
  QStringList applications;  // applications/ under XDG_DATA_HOME, then XDG_DATA_DIRS
  QStringList desktops;  // XDG_CURRENT_DESKTOP, lower case
};

// Relative folders are ignored, as the XDG rules require.
QStringList Folders(const QProcessEnvironment& environment, const char* name, const QString& fallback) {
  QStringList folders;
  const QString value = environment.value(QLatin1String(name));
  // An unset or empty variable takes the fallback; with no HOME that fallback is empty, so its
  // level adds no folder.
  for (const QString& folder : (value.isEmpty() ? fallback : value).split(':', Qt::SkipEmptyParts)) {
    if (QDir::isAbsolutePath(folder)) folders << QDir::cleanPath(folder);
  }
  return folders;
}

XdgFolders FoldersOf(const QProcessEnvironment& environment) {
  const QString home = environment.value(QStringLiteral("HOME"));
  const QString configHome = home.isEmpty() ? QString() : home + "/.config";
  const QString dataHome = home.isEmpty() ? QString() : home + "/.local/share";
  XdgFolders folders;
  // ListFiles walks config folders before data folders, so the user's config mimeapps.list
  // outranks any under applications/.
  folders.config = Folders(environment, "XDG_CONFIG_HOME", configHome) + Folders(environment, "XDG_CONFIG_DIRS", "/etc/xdg");
  const QStringList data = Folders(environment, "XDG_DATA_HOME", dataHome) +
                           Folders(environment, "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  for (const QString& folder : data) folders.applications << folder + "/applications";
  for (const QString& desktop : environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(':', Qt::SkipEmptyParts)) {
    // Lower case because the name becomes part of a file name, as in gnome-mimeapps.list.
    folders.desktops << desktop.toLower();
  }
  return folders;
}

struct ListFile {
  QString path;
  QString group;
};

// The files that associate types with applications, the most important first.
std::vector<ListFile> ListFiles(const XdgFolders& folders) {
  const QString defaults = QStringLiteral("Default Applications");
  std::vector<ListFile> files;
  for (const QStringList* list : {&folders.config, &folders.applications}) {
    for (const QString& folder : *list) {
      // For XDG_CURRENT_DESKTOP=GNOME and folder /etc/xdg this adds /etc/xdg/gnome-mimeapps.list
      // just before /etc/xdg/mimeapps.list.
      for (const QString& desktop : folders.desktops) files.push_back({folder + '/' + desktop + "-mimeapps.list", defaults});
      files.push_back({folder + "/mimeapps.list", defaults});
    }
  }
  for (const QString& folder : folders.applications) files.push_back({folder + "/defaults.list", defaults});
  // The caches come last and are read from their own group, after every defaults file.
  for (const QString& folder : folders.applications) files.push_back({folder + "/mimeinfo.cache", "MIME Cache"});
  return files;
}

// A desktop file ID names a file in one of the applications folders, where
// a dash may also stand for a subfolder (kde-foo.desktop in kde/foo.desktop).
std::optional<DesktopEntry> FindEntry(const QString& id, const XdgFolders& folders) {
  for (const QString& folder : folders.applications) {
    QString relative = id;
    // Dashes turn into slashes one at a time, left to right, and stay turned: a-b-c tries a-b-c,
    // then a/b-c, then a/b/c, and never a-b/c.
    for (qsizetype dash = -1;;) {
      if (auto entry = ReadDesktopEntry(folder + '/' + relative)) return entry;
      dash = relative.indexOf('-', dash + 1);
      if (dash < 0) break;
      relative[dash] = '/';
    }
  }
  return std::nullopt;
}

bool Usable(const DesktopEntry& entry, const QProcessEnvironment& environment) {
  // An entry that is not an application, is hidden or has no Exec is dropped, and a TryExec must
  // be found on the environment's PATH.
  if (!entry.application || entry.hidden || entry.exec.isEmpty()) return false;
  return entry.tryExec.isEmpty() || !FindProgram(entry.tryExec, environment).isEmpty();
}

}  // namespace

std::vector<DesktopEntry> ApplicationsFor(const QString& mimeType, const QProcessEnvironment& environment) {
  const XdgFolders folders = FoldersOf(environment);
  std::vector<DesktopEntry> entries;
  QStringList seen;
  for (const ListFile& file : ListFiles(folders)) {
    const std::optional<KeyFile> list = KeyFile::Read(file.path);
    if (!list) continue;
    for (const QString& id : list->Value(file.group, mimeType).split(';', Qt::SkipEmptyParts)) {
      // An ID is marked seen before it is looked up, so one that was unusable in an earlier file
      // is not tried again; IDs holding a slash are skipped.
      if (seen.contains(id) || id.contains('/')) continue;
      seen << id;
      std::optional<DesktopEntry> entry = FindEntry(id, folders);
      if (entry && Usable(*entry, environment)) entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

}  // namespace varnick::ui
