/*
 * Tests how desktop entries are read, how their Exec lines become argument lists, and how
 * applications for a MIME type are found through XDG list files. Every test runs against a fresh
 * temporary folder: init points HOME, the XDG variables and PATH into it, and ApplicationsFor gets
 * environment_ rather than the process environment. Entry writes application entries into a
 * folder's applications directory, and Found reduces the lookup result to bare file names in the
 * order it came. The tests under the non-Windows guard also make FIFOs and rely on XDG folder
 * layouts.
 */
#include <QProcessEnvironment>
#include <QTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "ui/desktop_entry.h"
#include "ui/key_file.h"
#include "ui/mime_applications.h"
#include "ui_test_support.h"

using namespace varnick::ui;
using namespace varnick::ui::testing;

class DesktopEntryTest : public QObject {
  Q_OBJECT

 private:
  // Holds every file a test writes; init replaces it, so no test sees another's files.
  std::unique_ptr<QTemporaryDir> root_;
  // Passed to ApplicationsFor; a test may add or remove variables before it calls Found.
  QProcessEnvironment environment_;

  // Root("") is the temporary folder itself, which defaultFolders uses as the working directory.
  QString Root(const QString& relative) const { return root_->filePath(relative); }

  // An application folder's entry whose Exec line names a program in bin/;
  // `extra` keys come first, so they count over the usual ones.
  void Entry(const QString& folder, const QString& id, const QByteArray& extra = {}) {
    // The Exec program "editor" is the script init puts in bin/, the only folder on PATH.
    WriteBytes(Root(folder + "/applications/" + id),
               "[Desktop Entry]\n" + extra + "Type=Application\nName=" + id.toUtf8() + "\nExec=editor %f\n");
  }
  // Only file names are kept, so an entry at share/applications/org/kde/kate.desktop is listed as
  // kate.desktop.
  QStringList Found(const QString& type) const {
    QStringList ids;
    for (const DesktopEntry& entry : ApplicationsFor(type, environment_)) ids << QFileInfo(entry.path).fileName();
    return ids;
  }

 private slots:
  void init() {
    root_ = std::make_unique<QTemporaryDir>();
    // Starting from an empty environment keeps the real user's XDG variables out of every lookup.
    environment_ = QProcessEnvironment();
    environment_.insert("HOME", Root("home"));
    environment_.insert("XDG_CONFIG_HOME", Root("config"));
    environment_.insert("XDG_CONFIG_DIRS", Root("etc"));
    environment_.insert("XDG_DATA_HOME", Root("data"));
    // Two data folders joined by ':', share before share2, so a test can place lists and entries
    // in either one.
    environment_.insert("XDG_DATA_DIRS", Root("share") + ":" + Root("share2"));
    environment_.insert("PATH", Root("bin"));
    WriteBytes(Root("bin/editor"), "#!/bin/sh\n");
    // The script is readable and executable by its owner only, which is enough for PATH to find
    // it.
    QFile::setPermissions(Root("bin/editor"), QFile::ReadOwner | QFile::ExeOwner);
  }

  // The document is one argument wherever a file code stands, never read
  // for field codes of its own.
  void execLines_data() {
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("arguments");  // "DOC": the document
    QTest::newRow("file") << "gedit %f" << QStringList{"gedit", "DOC"};
    QTest::newRow("files and urls") << "a %F b %u %U" << QStringList{"a", "DOC", "b", "DOC", "DOC"};
    QTest::newRow("no code: appended") << "mousepad --new" << QStringList{"mousepad", "--new", "DOC"};
    QTest::newRow("inside an argument") << "ed --file=%f" << QStringList{"ed", "--file=DOC"};
    QTest::newRow("percent") << "ed 100%% %f" << QStringList{"ed", "100%", "DOC"};
    // %i gives two arguments, "--icon" and the entry's icon; %c gives the name and %k the entry's
    // path, all taken from the entry that execLines builds.
    QTest::newRow("icon, name, entry") << "ed %i %c %k %f" << QStringList{"ed", "--icon", "pen", "Pen Editor", "/apps/pen.desktop", "DOC"};
    QTest::newRow("deprecated codes dropped") << "ed %d %D %n %N %v %m %f" << QStringList{"ed", "DOC"};
    // The C++ literal puts four backslashes into the Exec text; key-file unescaping halves them to
    // two and Exec quoting halves them again, giving the single backslash expected.
    QTest::newRow("quoted") << "\"/opt/my editor/ed\" \"a \\\"b\\\" \\\\\\\\ \\$c\" %f" << QStringList{"/opt/my editor/ed", "a \"b\" \\ $c", "DOC"};
    QTest::newRow("empty quoted argument") << "ed \"\" %f" << QStringList{"ed", "", "DOC"};
    // Key-file unescaping turns \s into a blank and \t into a tab before the line is split, so
    // both act as separators: ed, x, then the document.
    QTest::newRow("string escapes") << "ed\\sx\\t%f" << QStringList{"ed", "x", "DOC"};
    // An empty expected list means ExecArguments must fail: an unclosed quote, a line with no
    // words, or a line whose only word is a field code.
    QTest::newRow("open quote") << "ed \"%f" << QStringList{};
    QTest::newRow("only blanks") << "  " << QStringList{};
    QTest::newRow("only a code") << "%f" << QStringList{};
  }
  void execLines() {
    QFETCH(QString, exec);
    QFETCH(QStringList, arguments);
    // The document holds %f, $(x) and both kinds of quote, so any re-reading of it for codes or
    // shell quoting would show up in the comparison.
    const QString document = "/home/u/%f %U $(x) \"q\" 'a'.txt";
    // Going through KeyFile::Parse undoes key-file escapes before ExecArguments sees the line, as
    // happens with an entry read from disk.
    const KeyFile keys = KeyFile::Parse("[Desktop Entry]\nExec=" + exec.toUtf8() + "\n");
    DesktopEntry entry;
    entry.path = "/apps/pen.desktop";
    entry.name = "Pen Editor";
    entry.icon = "pen";
    entry.exec = keys.Value("Desktop Entry", "Exec");
    const std::optional<QStringList> got = ExecArguments(entry, document);
    if (arguments.isEmpty()) {
      // On an unexpected success the message shows the arguments that came back, joined with '|'.
      QVERIFY2(!got, qPrintable(got ? got->join('|') : QString()));
      return;
    }
    QVERIFY(got);
    // replaceInStrings also replaces DOC inside a word, as in "--file=DOC".
    arguments.replaceInStrings("DOC", document);
    QCOMPARE(*got, arguments);
  }

  // With no icon set, %i yields nothing at all rather than "--icon" followed by an empty value.
  void iconCodeWithoutIconIsDropped() {
    DesktopEntry entry;
    entry.exec = "ed %i %f";
    const std::optional<QStringList> got = ExecArguments(entry, "/d.txt");
    QVERIFY(got);
    QCOMPARE(*got, QStringList({"ed", "/d.txt"}));
  }

  void entryKeys() {
    // Only [Desktop Entry] counts; blanks around '=' are trimmed, Name[de] does not set the name,
    // the first of two Exec keys wins, and Type=Link makes application false.
    WriteBytes(Root("e.desktop"), "# comment\n[Other]\nExec=wrong\n[Desktop Entry]\n"
                                  "Name[de]=Stift\nName = Pen\nExec=pen %f\nExec=second\nHidden=true\nType=Link\n");
    const std::optional<DesktopEntry> entry = ReadDesktopEntry(Root("e.desktop"));
    QVERIFY(entry);
    QCOMPARE(entry->name, QString("Pen"));
    QCOMPARE(entry->exec, QString("pen %f"));
    QVERIFY(entry->hidden);
    QVERIFY(!entry->application);
    WriteBytes(Root("none.desktop"), "[Other]\nExec=pen\n");
    // A file without a [Desktop Entry] group yields no entry at all.
    QVERIFY(!ReadDesktopEntry(Root("none.desktop")));
  }

#ifndef Q_OS_WIN  // FIFOs, and the desktop's XDG folders, are not found on Windows
  // A FIFO would block the read, a huge file fill the memory: neither is
  // read as a key file.
  void oddFilesAreNotRead() {
    QVERIFY(mkfifo(Root("fifo").toLocal8Bit().constData(), 0600) == 0);
    QVERIFY(!KeyFile::Read(Root("fifo")));
    QFile huge(Root("huge"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // 64 << 20 bytes is 64 MiB.
    QVERIFY(huge.resize(64 << 20));
    QVERIFY(!KeyFile::Read(Root("huge")));
    QVERIFY(!KeyFile::Read(Root("missing")));
    // An empty name resolves to the folder itself, which is not read as a key file.
    QVERIFY(!KeyFile::Read(Root("")));
  }

  // The user's choice comes before the system's, a desktop's own list
  // before the common one; entries that are missing, hidden, no
  // application or whose TryExec program is missing are passed over.
  void defaultsInOrder() {
    // Only the GNOME part of this list has a file of its own (gnome-mimeapps.list); the X-Cinnamon
    // part finds none.
    environment_.insert("XDG_CURRENT_DESKTOP", "X-Cinnamon:GNOME");
    WriteBytes(Root("share/applications/mimeapps.list"), "[Default Applications]\ntext/plain=sys.desktop\n");
    WriteBytes(Root("etc/mimeapps.list"), "[Default Applications]\ntext/plain=etc.desktop\n");
    WriteBytes(Root("config/mimeapps.list"), "[Default Applications]\ntext/plain=missing.desktop;user.desktop;\n"
                                             "[Added Associations]\ntext/plain=added.desktop\n");
    WriteBytes(Root("config/gnome-mimeapps.list"), "[Default Applications]\ntext/plain=gnome.desktop\n");
    WriteBytes(Root("share2/applications/defaults.list"), "[Default Applications]\ntext/plain=old.desktop;hidden.desktop;link.desktop;tryexec.desktop\n");
    WriteBytes(Root("share2/applications/mimeinfo.cache"), "[MIME Cache]\ntext/plain=cached.desktop;user.desktop;\n");
    for (const char* id : {"sys.desktop", "etc.desktop", "user.desktop", "added.desktop", "old.desktop", "cached.desktop"}) Entry("share2", id);
    Entry("data", "gnome.desktop");
    Entry("share", "hidden.desktop", "Hidden=true\n");
    Entry("share", "link.desktop", "Type=Link\n");
    Entry("share", "tryexec.desktop", "TryExec=no-such-editor\n");
    // Order traced: gnome from the desktop's list, user after the absent missing.desktop, then
    // etc, sys, old (hidden, link and tryexec dropped), cached; user.desktop is listed once, and
    // added.desktop, named only under Added Associations, does not appear.
    QCOMPARE(Found("text/plain"), QStringList({"gnome.desktop", "user.desktop", "etc.desktop", "sys.desktop", "old.desktop", "cached.desktop"}));
    // A type named in no list yields an empty result.
    QCOMPARE(Found("application/rtf"), QStringList());
  }

  // Without XDG variables the folders are the ones under HOME and the
  // standard system ones; relative folders are ignored.
  void defaultFolders() {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) environment_.remove(name);
    // Relative, so it must be ignored even though relative/etc/mimeapps.list exists below the
    // working directory set next.
    environment_.insert("XDG_CONFIG_DIRS", "relative/etc");
    WriteBytes(Root("relative/etc/mimeapps.list"), "[Default Applications]\ntext/plain=rel.desktop\n");
    WriteBytes(Root("home/.config/mimeapps.list"), "[Default Applications]\ntext/rtf=home.desktop\n");
    Entry("home/.local/share", "home.desktop");
    Entry("home/.local/share", "rel.desktop");
    const QString current = QDir::currentPath();
    // The working directory is put back before any comparison, so a failing check cannot leave it
    // changed for later tests.
    QDir::setCurrent(Root(""));
    const QStringList found = Found("text/plain");
    QDir::setCurrent(current);
    QCOMPARE(found, QStringList());
    QCOMPARE(Found("text/rtf"), QStringList({"home.desktop"}));
  }

  // A desktop file ID with dashes may name an entry in a subfolder; an ID
  // that is a path names nothing.
  void entriesInSubfolders() {
    // From share/applications, ../../x.desktop would reach Root/x.desktop, which exists; it must
    // still not be found, while org-kde-kate.desktop maps to org/kde/kate.desktop.
    WriteBytes(Root("config/mimeapps.list"), "[Default Applications]\ntext/plain=../../x.desktop;org-kde-kate.desktop\n");
    WriteBytes(Root("share/applications/org/kde/kate.desktop"), "[Desktop Entry]\nExec=editor\n");
    WriteBytes(Root("x.desktop"), "[Desktop Entry]\nExec=editor\n");
    QCOMPARE(Found("text/plain"), QStringList({"kate.desktop"}));
  }
#endif
};

QTEST_MAIN(DesktopEntryTest)
#include "desktop_entry_test.moc"
