// The buttons that open the documents, with the real launcher on a desktop
// made in a temporary folder: stand-in programs that write down their
// arguments, registered as the desktop registers applications.
#include <QLabel>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <memory>

#include "ui/document_viewer.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace varnick::ui;
using namespace varnick::ui::testing;

class OutsideProgramsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> root_;
  QProcessEnvironment environment_;
  std::unique_ptr<SystemLauncher> launcher_;
  FakeDrives drives_;
  std::unique_ptr<MainWindow> window_;

  QString Root(const QString& relative) const { return root_->filePath(relative); }
  // Drive C: in a folder whose name holds a blank and a field code, which
  // must reach the programs as they are.
  QString DriveC(const QString& relative) const { return Root("c drive %f/" + relative); }
  QString Bin(const QString& program) const { return Root("bin/" + program); }

  // A program on the desktop's PATH that writes its arguments, one a line,
  // to <program>.args and ends with `status`; "broken" makes one that can't
  // be started.
  void Program(const QString& name, const QString& status = "0") {
    WriteBytes(Bin(name), status == "broken" ? QByteArray("#!/no/such/shell\n")
                                             : "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexit " + status.toUtf8() + "\n");
    QFile::setPermissions(Bin(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QByteArray ArgumentsOf(const QString& program) const { return ReadBytes(Bin(program) + ".args"); }

  // Makes `program` the user's default application for `type`.
  void Register(const QString& type, const QString& program, const QByteArray& extra = {}) {
    WriteBytes(Root("data/applications/" + program + ".desktop"),
               "[Desktop Entry]\nType=Application\nName=" + program.toUtf8() + "\nExec=" + program.toUtf8() + " --new %U\n" + extra);
    QDir().mkpath(Root("config"));
    QFile list(Root("config/mimeapps.list"));
    QVERIFY(list.open(QIODevice::Append));
    if (list.size() == 0) list.write("[Default Applications]\n");
    list.write(type.toUtf8() + "=" + program.toUtf8() + ".desktop;\n");
  }

  void Open() {
    launcher_ = std::make_unique<SystemLauncher>("xdg-open", environment_);
    window_ = std::make_unique<MainWindow>(Environment{
        .where = {DriveC("").toStdString()},
        .today = [] { return QDate(2001, 1, 5); },
        .launcher = *launcher_,
        .drives = drives_,
        .startFolder = Root(""),
    });
    window_->Load();
  }
  void Click(const char* button) { window_->findChild<QPushButton*>(button)->click(); }

  // Nothing more happens for a while: no box, no viewer.
  void ExpectQuiet(const MessageBoxAnswerer& answerer) {
    QTest::qWait(200);
    QCOMPARE(answerer.seen.size(), 0u);
    QVERIFY(window_->findChildren<DocumentViewer*>().isEmpty());
  }

 private slots:
  void init() {
    root_ = std::make_unique<QTemporaryDir>();
    environment_ = QProcessEnvironment();
    environment_.insert("HOME", Root("home"));
    environment_.insert("XDG_CONFIG_HOME", Root("config"));
    environment_.insert("XDG_CONFIG_DIRS", Root("etc"));
    environment_.insert("XDG_DATA_HOME", Root("data"));
    environment_.insert("XDG_DATA_DIRS", Root("share"));
    environment_.insert("PATH", Root("bin"));
    QDir().mkpath(Root("bin"));
    QDir().mkpath(DriveC(""));
  }
  void cleanup() { window_.reset(); }

  // The first day's symbol file is empty, which tells nothing of its kind:
  // it still opens in the editor the desktop has for plain text.
  void emptySymbolFileOpensInTheTextEditor() {
    Program("editor");
    Program("xdg-open", "3");
    Register("text/plain", "editor");
    MessageBoxAnswerer answerer;
    Open();
    QCOMPARE(ReadBytes(DriveC("Dorvane/DVSYMBOL.TXT")), QByteArray());
    Click("cmdEdit");
    QTRY_COMPARE(ArgumentsOf("editor"), "--new\n" + DriveC("Dorvane/DVSYMBOL.TXT").toUtf8() + "\n");
    ExpectQuiet(answerer);
    QCOMPARE(ArgumentsOf("xdg-open"), QByteArray("<missing>"));
  }

  // Without the desktop's default, the next way that works opens the file.
  void textEditorFallbacks_data() {
    QTest::addColumn<QStringList>("programs");  // name=status
    QTest::addColumn<QString>("visual");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("opened");  // the program that got the file
    QTest::addColumn<QString>("arguments");  // BIN: the programs' folder, DOC: the file
    QTest::newRow("default can't start: opener") << QStringList{"editor=broken", "xdg-open=0"} << "" << "" << "xdg-open" << "DOC";
    QTest::newRow("opener finds nothing: $EDITOR in a terminal")
        << QStringList{"xdg-open=3", "vi=0", "xterm=0"} << "" << "vi -n" << "xterm" << "-e BIN/vi -n DOC";
    QTest::newRow("$VISUAL before $EDITOR, x-terminal-emulator first")
        << QStringList{"vi=0", "nano=0", "xterm=0", "x-terminal-emulator=0"} << "nano" << "vi" << "x-terminal-emulator" << "-e BIN/nano DOC";
    QTest::newRow("gnome-terminal") << QStringList{"vi=0", "gnome-terminal=0"} << "" << "vi" << "gnome-terminal" << "-- BIN/vi DOC";
  }
  void textEditorFallbacks() {
    QFETCH(QStringList, programs);
    QFETCH(QString, visual);
    QFETCH(QString, editor);
    QFETCH(QString, opened);
    QFETCH(QString, arguments);
    for (const QString& program : programs) Program(program.section('=', 0, 0), program.section('=', 1));
    if (programs.contains("editor=broken")) Register("text/plain", "editor");
    environment_.insert("VISUAL", visual);
    environment_.insert("EDITOR", editor);
    MessageBoxAnswerer answerer;
    Open();
    Click("cmdEdit");
    QStringList expected = arguments.split(' ');
    expected.replaceInStrings("BIN", Root("bin")).replaceInStrings("DOC", DriveC("Dorvane/DVSYMBOL.TXT"));
    QTRY_COMPARE(ArgumentsOf(opened), (expected.join('\n') + '\n').toUtf8());
    ExpectQuiet(answerer);
  }

  // An editor for the terminal (vim, nano) gets one around it, or is passed
  // over: started alone it would run unseen.
  void terminalEditorGetsATerminal_data() {
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("arguments");
    QTest::newRow("terminal") << QStringList{"vim=0", "xterm=0", "xdg-open=0"} << "xterm" << "-e BIN/vim --new DOC";
    QTest::newRow("no terminal") << QStringList{"vim=0", "xdg-open=0"} << "xdg-open" << "DOC";
  }
  void terminalEditorGetsATerminal() {
    QFETCH(QStringList, programs);
    QFETCH(QString, opened);
    QFETCH(QString, arguments);
    for (const QString& program : programs) Program(program.section('=', 0, 0), program.section('=', 1));
    Register("text/plain", "vim", "Terminal=true\n");
    MessageBoxAnswerer answerer;
    Open();
    Click("cmdEdit");
    QStringList expected = arguments.split(' ');
    expected.replaceInStrings("BIN", Root("bin")).replaceInStrings("DOC", DriveC("Dorvane/DVSYMBOL.TXT"));
    QTRY_COMPARE(ArgumentsOf(opened), (expected.join('\n') + '\n').toUtf8());
    ExpectQuiet(answerer);
    QCOMPARE(ArgumentsOf("vim"), QByteArray("<missing>"));
  }

  // With no way at all to edit text, the box says so in plain words, not
  // what some tool wrote.
  void noTextEditorAnywhere_data() {
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QString>("editor");
    QTest::newRow("nothing") << QStringList{} << "";
    QTest::newRow("opener finds nothing, no terminal") << QStringList{"xdg-open=3", "vi=0"} << "vi";
    QTest::newRow("terminal, no editor") << QStringList{"xterm=0"} << "no-such-editor";
  }
  void noTextEditorAnywhere() {
    QFETCH(QStringList, programs);
    QFETCH(QString, editor);
    for (const QString& program : programs) Program(program.section('=', 0, 0), program.section('=', 1));
    environment_.insert("EDITOR", editor);
    MessageBoxAnswerer answerer;
    Open();
    Click("cmdEdit");
    QTRY_COMPARE(answerer.seen.size(), 1u);
    QCOMPARE(answerer.seen[0].title, QString("Error"));
    QCOMPARE(answerer.seen[0].text, "No text editor is set up for plain text files. The symbol file is at " +
                                        DriveC("Dorvane/DVSYMBOL.TXT") +
                                        "; install a text editor, for example mousepad or gedit, and press Edit Symbol File again.");
    QCOMPARE(answerer.seen[0].detail, QString());
    QCOMPARE(ArgumentsOf("xterm"), QByteArray("<missing>"));
  }

  // Help and About open in the desktop's application for RTF, under either
  // name of the type, before a browser registered for it too.
  void rtfApplicationOpensTheDocuments_data() {
    QTest::addColumn<QString>("type");  // registered for the program "writer"
    QTest::newRow("application/rtf") << "application/rtf";
    QTest::newRow("text/rtf") << "text/rtf";
  }
  void rtfApplicationOpensTheDocuments() {
    QFETCH(QString, type);
    Program("writer");
    Program("browser");
    Program("xdg-open", "0");
    Register(type, "browser", "Categories=Network;WebBrowser;\n");
    Register("text/plain", "writer");  // its desktop entry; the list names it after the browser:
    QFile list(Root("config/mimeapps.list"));
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write("[Default Applications]\n" + type.toUtf8() + "=browser.desktop;writer.desktop;\n");
    list.close();
    MessageBoxAnswerer answerer;
    Open();
    Click("cmdHelp");
    QTRY_COMPARE(ArgumentsOf("writer"), "--new\n" + DriveC("Dorvane/Ahelpfil.rtf").toUtf8() + "\n");
    Click("cmdAbout");
    QTRY_COMPARE(ArgumentsOf("writer"), "--new\n" + DriveC("Dorvane/Aboutfil.rtf").toUtf8() + "\n");
    ExpectQuiet(answerer);
    QCOMPARE(ArgumentsOf("browser"), QByteArray("<missing>"));
    QCOMPARE(ArgumentsOf("xdg-open"), QByteArray("<missing>"));
  }

  // Without one, the program shows the document's text itself, in a small
  // window that Escape closes. The opener is not asked, nor a browser: with
  // no application for RTF, the opener hands it to the browser, which shows
  // an empty page and saves the file among the downloads.
  void withoutRtfApplicationTheTextIsShown_data() {
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QStringList>("browserTypes");  // registered for the program "browser"
    QTest::newRow("no opener") << QStringList{} << QStringList{};
    QTest::newRow("an opener that would start something") << QStringList{"xdg-open=0"} << QStringList{};
    QTest::newRow("only a text editor") << QStringList{"xdg-open=4", "editor=0"} << QStringList{};
    QTest::newRow("a browser, the default for everything")
        << QStringList{"xdg-open=0", "browser=0"}
        << QStringList{"text/html", "x-scheme-handler/http", "application/rtf", "text/rtf", "application/octet-stream"};
  }
  void withoutRtfApplicationTheTextIsShown() {
    QFETCH(QStringList, programs);
    QFETCH(QStringList, browserTypes);
    for (const QString& program : programs) Program(program.section('=', 0, 0), program.section('=', 1));
    Register("text/plain", "editor");
    for (const QString& type : browserTypes) Register(type, "browser", "MimeType=text/html;x-scheme-handler/http;\n");
    MessageBoxAnswerer answerer;
    Open();
    Click("cmdHelp");
    DocumentViewer* viewer = nullptr;
    QTRY_VERIFY((viewer = window_->findChild<DocumentViewer*>()));
    QTRY_VERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), QString("Help"));
    const QString text = viewer->Text()->toPlainText();
    QVERIFY2(text.startsWith("Varnick help\n") && text.contains("A day's routine") &&
                 text.contains("08/20/2000,105.5,106.0312,104.25,105.9688,1520,30211") && !text.contains("\\par"),
             qPrintable(text));
    QVERIFY(viewer->Text()->isReadOnly());
    QCOMPARE(answerer.seen.size(), 0u);
    QCOMPARE(ArgumentsOf("editor"), QByteArray("<missing>"));
    QCOMPARE(ArgumentsOf("xdg-open"), QByteArray("<missing>"));
    QCOMPARE(ArgumentsOf("browser"), QByteArray("<missing>"));
    QTest::keyClick(viewer, Qt::Key_Escape);
    QVERIFY(!viewer->isVisible());
  }

  void viewerClosesWithItsButton() {
    Open();
    Click("cmdAbout");
    DocumentViewer* viewer = nullptr;
    QTRY_VERIFY((viewer = window_->findChild<DocumentViewer*>()));
    QCOMPARE(viewer->windowTitle(), QString("About"));
    auto* close = viewer->findChild<QPushButton*>();
    QVERIFY(close);
    QCOMPARE(close->text().remove('&'), QString("Close"));
    close->click();
    QVERIFY(!viewer->isVisible());
  }
};

QTEST_MAIN(OutsideProgramsTest)
#include "outside_programs_test.moc"
