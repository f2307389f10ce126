/*
 * Tests the main window: its controls and layout, fonts and keyboard order, what Load shows from
 * the data folder, how Update runs a merge and reports it, and how Help, About and Edit Symbol
 * File start outside programs. init gives each test a fresh temporary folder as home_ and a new
 * launcher_; Open builds the window around them with a fixed today and calls Load, so files a test
 * writes first are seen at start. Controls are found by object name, and the launcher's started
 * list and MessageBoxAnswerer show what the window asked for and which boxes it raised. cleanup
 * destroys the window after each test.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTest>
#include <memory>

#include "transit_rows.h"
#include "ui/data_folder.h"
#include "ui/directory_list_label.h"
#include "ui/document_viewer.h"
#include "ui/main_window.h"
#include "ui/transit_file_chooser.h"
#include "ui_test_support.h"

using namespace varnick::ui;
using namespace varnick::ui::testing;

namespace {

// The window's fixed today; the default update file name follows from it as month, day and year,
// giving "01052001.txt" and the stamp "01052001".
const QDate kFifthOfJanuary2001(2001, 1, 5);

#ifdef Q_OS_WIN
constexpr bool kIsWindows = true;
#else
// Picks the editor suggestion that noTextEditorShowsAnError expects in the message.
constexpr bool kIsWindows = false;
#endif

QByteArray Row(std::string_view symbol, std::string_view p1) {
  // Every row shares the other price and volume fields; only the symbol and the first price differ
  // between calls.
  return QByteArray::fromStdString(varnick::testing::TransitRow(symbol, p1, "106-01", "104-8", "105-31", "1520", "30211"));
}

// A path as the file system tells names apart: Windows matches names
// regardless of case, so there the window may name a file in another case
// than it has on disk (DVSymbol.txt for DVSYMBOL.TXT).
QString AsMatched(const QString& path) {
#ifdef Q_OS_WIN
  // Lowercasing both sides lets paths that differ only in case compare equal.
  return path.toLower();
#else
  return path;
#endif
}

// Applied to both the started and the expected list, so only the programs and the case-folded
// documents are compared.
std::vector<LaunchRequest> AsMatched(std::vector<LaunchRequest> requests) {
  for (LaunchRequest& request : requests) request.document = AsMatched(request.document);
  return requests;
}

}  // namespace

// Each slot runs between init and cleanup, so home_, launcher_ and window_ are new for every test.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Paths as the system writes them, as the window hands them on.
  QString Home(const QString& relative) const { return QDir::toNativeSeparators(home_->filePath(relative)); }
  // findChild looks controls up by object name and returns null if no child has that name, so
  // these helpers depend on the names staying as they are.
  QLineEdit* Updatefilenm() const { return window_->findChild<QLineEdit*>("Updatefilenm"); }
  QLabel* Progressupdate() const { return window_->findChild<QLabel*>("Progressupdate"); }
  QPushButton* Button(const char* name) const { return window_->findChild<QPushButton*>(name); }

  // A window whose drive C: is a fresh temporary folder, "on 5 January 2001".
  void Open() { OpenWith(launcher_); }
  // Load runs right after construction; tests that need files in the data folder write them before
  // calling Open.
  void OpenWith(Launcher& launcher) {
    window_ = std::make_unique<MainWindow>(Environment{
        .where = {QDir::toNativeSeparators(home_->path()).toStdString()},
        .today = [] { return kFifthOfJanuary2001; },
        .launcher = launcher,
        .drives = drives_,
        .startFolder = home_->path(),
    });
    window_->Load();
  }

  std::unique_ptr<QTemporaryDir> home_;
  // Copied into the window's Environment by reference; tests read its started list and set works
  // and message to make launches fail.
  FakeLauncher launcher_;
  // Passed to the window as its drives.
  FakeDrives drives_;
  std::unique_ptr<MainWindow> window_;

 private slots:
  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    // Resetting clears the requests recorded in the previous test.
    launcher_ = FakeLauncher();
  }
  // Destroying the window here keeps it from outliving the home folder it was built on.
  void cleanup() { window_.reset(); }

  void controlTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");  // pixels at 96 DPI
    QTest::newRow("Update") << "Update" << "QPushButton" << "&Update" << QRect(32, 248, 81, 33);
    QTest::newRow("Label1") << "Label1" << "QLabel" << "Dorvane updater" << QRect(32, 48, 313, 33);
    QTest::newRow("Label2") << "Label2" << "QLabel" << "Daily price history merge" << QRect(32, 96, 225, 17);
    QTest::newRow("Updatefile") << "Updatefile" << "QLabel" << "Update file:" << QRect(32, 144, 73, 17);
    QTest::newRow("Updatefilenm") << "Updatefilenm" << "QLineEdit" << "01052001.txt" << QRect(104, 136, 193, 25);
    QTest::newRow("Close") << "Close" << "QPushButton" << "&Close" << QRect(272, 248, 81, 33);
    QTest::newRow("Progress") << "Progress" << "QLabel" << "Progress:" << QRect(32, 192, 57, 17);
    QTest::newRow("Progressupdate") << "Progressupdate" << "QLabel" << "Lastupd.txt not found!" << QRect(96, 192, 273, 25);
    QTest::newRow("cmdHelp") << "cmdHelp" << "QPushButton" << "&Help" << QRect(32, 0, 49, 25);
    QTest::newRow("cmdAbout") << "cmdAbout" << "QPushButton" << "&About" << QRect(304, 0, 49, 26);
    QTest::newRow("cmdEdit") << "cmdEdit" << "QPushButton" << "&Edit Symbol File" << QRect(128, 0, 129, 26);
    QTest::newRow("cmdSelect") << "cmdSelect" << "QPushButton" << "Select" << QRect(304, 136, 49, 23);
  }
  void controlTable() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    Open();
    // The expected geometries are given at 96 DPI, so this checks that precondition before
    // comparing them.
    QCOMPARE(window_->logicalDpiX(), 96);
    auto* control = window_->findChild<QWidget*>(name);
    QVERIFY(control);
    QVERIFY(control->inherits(kind.toLatin1()));
    QCOMPARE(control->property("text").toString(), caption);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->font().family(), QString("MS Sans Serif"));
  }

  void windowIsFixedAndCaptioned() {
    Open();
    QCOMPARE(window_->windowTitle(), QString("Varnick"));
    // A minimum size equal to the maximum is what keeps the window from being resized.
    QCOMPARE(window_->size(), QSize(384, 307));
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    QVERIFY(window_->isVisible());
    QVERIFY(!window_->Chooser()->isVisible());
  }

  // A fixed size offers nothing to maximize or drag.
  void frameMatchesTheFixedSize() {
    Open();
    const Qt::WindowFlags flags = window_->windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);  // only the buttons asked for
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::MSWindowsFixedSizeDialogHint);  // no sizing border on Windows
  }

  void bothWindowsShowTheProgramsIcon() {
    Open();
    QVERIFY(!window_->windowIcon().isNull());
    QVERIFY(!window_->Chooser()->windowIcon().isNull());
  }

  void fonts() {
    Open();
    const QFont plain = Button("Update")->font();
    // Both the buttons and the subtitle use a 9.6 point plain font.
    QCOMPARE(plain.pointSizeF(), 9.6);
    QVERIFY(!plain.bold() && !plain.italic());
    const QColor highlight = window_->palette().color(QPalette::Highlight);
    auto* title = window_->findChild<QLabel*>("Label1");
    QCOMPARE(title->font().pointSizeF(), 24.0);
    auto* subtitle = window_->findChild<QLabel*>("Label2");
    QCOMPARE(subtitle->font().pointSizeF(), 9.6);
    for (QLabel* label : {title, subtitle}) {
      QVERIFY(label->font().bold() && label->font().italic());
      // The title and subtitle draw their text in the palette's highlight colour.
      QCOMPARE(label->palette().color(QPalette::WindowText), highlight);
    }
    QCOMPARE(Updatefilenm()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  }

  void keyboardOrderAndInitialFocus() {
    Open();
    // Update holds focus at start; the loop walks the focus chain from it round to itself, keeping
    // only widgets that take Tab focus, so labels drop out.
    QCOMPARE(window_->focusWidget(), Button("Update"));
    QStringList order;
    QWidget* widget = Button("Update");
    do {
      if (widget->focusPolicy() & Qt::TabFocus) order << widget->objectName();
      widget = widget->nextInFocusChain();
    } while (widget != Button("Update"));
    QCOMPARE(order, QStringList({"Update", "Updatefilenm", "Close", "cmdHelp", "cmdAbout", "cmdEdit", "cmdSelect"}));
    // No button is default, so Return in the file name field presses nothing.
    for (QPushButton* button : window_->findChildren<QPushButton*>()) QVERIFY(!button->isDefault());
  }

  void accessKeyPressesUpdate() {
    Open();
    window_->activateWindow();
    // Alt+U only reaches the &Update button once the window is active; QTRY_COMPARE waits for the
    // result.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTest::keyClick(window_.get(), Qt::Key_U, Qt::AltModifier);
    QTRY_COMPARE(Progressupdate()->text(), QString("Update file not found!"));  // no 01052001.txt here
  }

  void selectionStaysVisibleWithoutFocus() {
    Open();
    window_->activateWindow();
    Updatefilenm()->setFocus();
    Updatefilenm()->setSelection(0, 4);
    Button("Close")->setFocus();
    // The field's selection outlasts the move of focus to Close.
    QCOMPARE(Updatefilenm()->selectedText(), QString("0105"));
  }

  void load_data() {
    QTest::addColumn<QByteArray>("lastUpdate");  // "<none>": no file
    QTest::addColumn<QString>("progress");
    QTest::newRow("present") << QByteArray("08202000.txt\r\n") << "Last update file - 08202000.txt";
    QTest::newRow("missing") << QByteArray("<none>") << "Lastupd.txt not found!";
    // An empty lastupd.txt reads like a missing one.
    QTest::newRow("empty") << QByteArray("") << "Lastupd.txt not found!";
  }
  void load() {
    QFETCH(QByteArray, lastUpdate);
    QFETCH(QString, progress);
    QDir(home_->path()).mkpath("Dorvane/Datafile");
    if (lastUpdate != "<none>") WriteBytes(Home("Dorvane/lastupd.txt"), lastUpdate);
    Open();
    QCOMPARE(Updatefilenm()->text(), QString("01052001.txt"));
    QCOMPARE(window_->TransitPath(), QString("01052001.txt"));
    // The stamp is the file name without its ".txt" ending.
    QCOMPARE(window_->DateStamp(), std::string("01052001"));
    QCOMPARE(Progressupdate()->text(), progress);
  }

  void interruptedMergeThatCannotBeRolledBackIsReported() {
    QDir(home_->path()).mkpath("Dorvane/Datafile");
    WriteBytes(Home("Dorvane/lastupd.txt"), "08202000.txt\r\n");
    // A journal that cannot be read: the window still opens with the default name, while the
    // progress line reports a failure and the tooltip names the journal.
    WriteBytes(Home("Dorvane/lastupd.jnl"), "not a journal");
    Open();
    QCOMPARE(Updatefilenm()->text(), QString("01052001.txt"));
    QCOMPARE(Progressupdate()->text(), QString("Update file not found!"));
    QVERIFY(Progressupdate()->toolTip().contains("lastupd.jnl"));
  }

  // A file where the data folder belongs: the start and Update say that it
  // is not a folder, and leave it as it is.
  void aDataFolderThatIsAFileIsNotAFolder() {
    QDir(home_->path()).mkpath("Dorvane");
    // A plain file stands where the Datafile folder should be.
    WriteBytes(Home("Dorvane/Datafile"), "history\r\n");
    WriteBytes(Home("Dorvane/DVSYMBOL.TXT"), "ZB\r\n");
    WriteBytes(Home("quotes/08202000.txt"), Row("ZB", "105-16") + "\r\n");
    Open();
    QCOMPARE(Progressupdate()->text(), QString("Lastupd.txt not found!"));
    QVERIFY2(Progressupdate()->toolTip().endsWith("Datafile: it is not a folder"), qPrintable(Progressupdate()->toolTip()));
    Updatefilenm()->setText(Home("quotes/08202000.txt"));
    Button("Update")->click();
    QCOMPARE(Progressupdate()->text(), QString("Update file not found!"));
    QVERIFY2(Progressupdate()->toolTip().endsWith("Datafile: it is not a folder"), qPrintable(Progressupdate()->toolTip()));
    // Neither the start nor Update may replace the file or write lastupd.txt.
    QCOMPARE(ReadBytes(Home("Dorvane/Datafile")), QByteArray("history\r\n"));
    QVERIFY(!QFile::exists(Home("Dorvane/lastupd.txt")));
  }

  void everyKeystrokeRecomputesTheDateStamp() {
    Open();
    Updatefilenm()->clear();
    QCOMPARE(window_->DateStamp(), std::string());
    const QString typed = "C:\\quotes\\08212000.txt";
    for (QChar c : typed) {
      QTest::keyClick(Updatefilenm(), c.toLatin1());
      // After each key, TransitPath is exactly the text typed so far.
      QCOMPARE(window_->TransitPath(), typed.left(window_->TransitPath().size()));
    }
    QCOMPARE(window_->TransitPath(), typed);
    QCOMPARE(window_->DateStamp(), std::string("08212000"));
    QTest::keyClick(Updatefilenm(), Qt::Key_Backspace);
    // The stamp is taken by position, the eight characters before the last four: with
    // "C:\quotes\08212000.tx" that is "\0821200".
    QCOMPARE(window_->DateStamp(), std::string("\\0821200"));
  }

  void updateMergesAndShowsTheOutcome() {
    QDir(home_->path()).mkpath("Dorvane/Datafile");
    WriteBytes(Home("Dorvane/DVSYMBOL.TXT"), "ZB\r\n");
    WriteBytes(Home("quotes/08202000.txt"), Row("ZB", "105-16") + "\r\n" + Row("CL", "23.45") + "\r\n");
    Open();
    Updatefilenm()->setText(Home("quotes/08202000.txt"));
    Button("Update")->click();
    QCOMPARE(Progressupdate()->toolTip(), QString("1 of 1 symbol merged, 1 line"));
    QCOMPARE(Progressupdate()->text(), QString("Update completed"));
    // Traced from Row: 105-16 is 105 and 16/32, giving 105.5; 106-01 gives 106.0312, 104-8 gives
    // 104.25 and 105-31 gives 105.9688; CL is not in the symbol file and is skipped.
    const QByteArray record = "08/20/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n";
    QCOMPARE(ReadBytes(Home("Dorvane/Datafile/ZB.txt")), record);
    // lastupd.txt keeps the merged file's name only, ended with CRLF.
    QCOMPARE(ReadBytes(Home("Dorvane/lastupd.txt")), QByteArray("08202000.txt\r\n"));
    // The same file again: Update asks first, and Yes merges it again.
    QTimer::singleShot(0, [] {
      qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->button(QMessageBox::Yes)->click();
    });
    Button("Update")->click();
    // Yes appends the same record a second time.
    QCOMPARE(ReadBytes(Home("Dorvane/Datafile/ZB.txt")), record + record);
  }

  // While a merge runs, the progress line shows each history file's path
  // as the merge reaches it; one longer than the line loses its middle, so
  // that the part that changes, the symbol, is seen. The text stays whole.
  void progressLineLosesTheMiddleOfALongPath() {
    Open();
    const QString path = Home("a folder/with a rather long name/where the histories are kept/Dorvane/Datafile/"
                              "CORN.txt");
    auto* label = window_->findChild<DirectoryPathLabel*>("Progressupdate");
    QVERIFY(label);
    label->setText(path);  // as the merge's progress sets it
    QCOMPARE(label->text(), path);
    const QString drawn = label->ShownText();
    // 0x2026 is the horizontal ellipsis put in place of the dropped middle.
    QVERIFY2(drawn.endsWith(QStringLiteral("CORN.txt")) && drawn.contains(QChar(0x2026)), qPrintable(drawn));
    // The drawn text must fit the label's contents width.
    QVERIFY(label->fontMetrics().horizontalAdvance(drawn) <= label->contentsRect().width());
  }

  // What the merge's check of the new lines finds joins the summary; the
  // outcome and the label's place stay as they are.
  void updateShowsWhatTheNewLinesShow() {
    QDir(home_->path()).mkpath("Dorvane/Datafile");
    WriteBytes(Home("Dorvane/DVSYMBOL.TXT"), "ZB\r\n");
    WriteBytes(Home("quotes/08202000.txt"),
               QByteArray::fromStdString(varnick::testing::TransitRow("ZB", "105-16", "106-01", "104-8", "106-08", "1520", "30211")) +
                   "\r\n");
    Open();
    const QRect place = Progressupdate()->geometry();
    Updatefilenm()->setText(Home("quotes/08202000.txt"));
    Button("Update")->click();
    QCOMPARE(Progressupdate()->text(), QString("Update completed"));
    QCOMPARE(Progressupdate()->toolTip(),
             QString("1 of 1 symbol merged, 1 line\n1 warning: ZB 08/20/2000 close outside high..low"));
    // The longer tooltip must not move or resize the label.
    QCOMPARE(Progressupdate()->geometry(), place);
    QTimer::singleShot(0, [] {
      qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->button(QMessageBox::Yes)->click();
    });
    Button("Update")->click();
    QCOMPARE(Progressupdate()->text(), QString("Update completed"));
    // A second merge of the same day adds an error ahead of the warning, and the counts line comes
    // before both.
    QCOMPARE(Progressupdate()->toolTip(), QString("1 of 1 symbol merged, 1 line\n"
                                                  "1 error, 1 warning\n"
                                                  "ZB 08/20/2000 merged twice\n"
                                                  "ZB 08/20/2000 close outside high..low"));
    QCOMPARE(Progressupdate()->geometry(), place);
  }

  // "~/" typed in front of a path is the home folder, as in a shell
  // (on Windows "~" is part of the name).
  void aTypedTildeIsTheHomeFolder() {
    QDir(home_->path()).mkpath("Dorvane/Datafile");
    WriteBytes(Home("Dorvane/DVSYMBOL.TXT"), "ZB\r\n");
    WriteBytes(Home("quotes/08202000.txt"), Row("ZB", "105-16") + "\r\n");
    Open();
    // The leading "~/" is expanded to the home folder only outside Windows.
    Updatefilenm()->setText("~/quotes/08202000.txt");
    Button("Update")->click();
#ifdef _WIN32
    QCOMPARE(Progressupdate()->text(), QString("Update file not found!"));
#else
    QCOMPARE(Progressupdate()->text(), QString("Update completed"));
    QCOMPARE(ReadBytes(Home("Dorvane/Datafile/ZB.txt")),
             QByteArray("08/20/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n"));
#endif
  }

  void failedRunsShowTheirCause() {
    Open();  // first start: an empty symbol file, no transit file
    // The update file named at start is absent too, yet the symbol file is the one reported.
    QFile::remove(Home("Dorvane/DVSYMBOL.TXT"));
    Button("Update")->click();
    QCOMPARE(Progressupdate()->text(), QString("Symbol file not found!"));
    QVERIFY(Progressupdate()->toolTip().contains("DVSYMBOL.TXT"));

    WriteBytes(Home("Dorvane/DVSYMBOL.TXT"), "ZB\r\n");
    Updatefilenm()->setText(Home("quotes/nothere.txt"));
    Button("Update")->click();
    QCOMPARE(Progressupdate()->text(), QString("Update file not found!"));
    QVERIFY(Progressupdate()->toolTip().contains("nothere.txt"));

    // An empty transit file completes, with nothing merged.
    WriteBytes(Home("quotes/nothere.txt"), "");
    Button("Update")->click();
    QCOMPARE(Progressupdate()->text(), QString("Update completed"));
    QCOMPARE(Progressupdate()->toolTip(), QString("0 of 1 symbol merged: no row of the transit file matched a symbol"));
  }

  // Whatever the run's outcome, the wait cursor goes with it.
  void updateRestoresTheCursor() {
    Open();  // first start: an empty symbol file
    Updatefilenm()->setText(Home("quotes/08202000.txt"));
    for (const char* outcome : {"Update file not found!", "Update completed"}) {
      Button("Update")->click();
      QCOMPARE(Progressupdate()->text(), QString(outcome));
      QVERIFY(!QApplication::overrideCursor());
      // The first pass fails for lack of the file; writing it empty makes the second pass
      // complete, and both must leave no override cursor.
      WriteBytes(Home("quotes/08202000.txt"), "");
    }
  }

  // The tooltip holds the engine's word on the run: the same run made
  // directly on a twin of the folder gives the text to expect.
  void progressTooltipIsTheEnginesWord_data() {
    QTest::addColumn<bool>("withTransit");
    QTest::newRow("completed") << true;
    QTest::newRow("failed") << false;
  }
  void progressTooltipIsTheEnginesWord() {
    QFETCH(bool, withTransit);
    QTemporaryDir twin;
    for (const QString& root : {home_->path(), twin.path()}) {
      QDir(root).mkpath("Dorvane/Datafile");
      // XX has no rows in the transit file, so the summary reports a symbol without rows.
      WriteBytes(root + "/Dorvane/DVSYMBOL.TXT", "ZB\r\nXX\r\n");
      if (withTransit) WriteBytes(root + "/quotes/08202000.txt", Row("ZB", "105-16") + "\r\n");
    }
    const QString twinRoot = QDir::toNativeSeparators(twin.path());
    // The same inputs run straight through RunUpdate on the twin; its summary on success, or its
    // cause on failure, is the expected tooltip once the twin's path is swapped for home_'s.
    const varnick::UpdateResult direct = varnick::RunUpdate(
        varnick::EngineContext{varnick::Locations{twinRoot.toStdString()}},
        QDir::toNativeSeparators(twin.path() + "/quotes/08202000.txt").toStdString(),
        "08202000", [](std::string_view) {});
    QVERIFY2(direct.ok() == withTransit, direct.cause.c_str());
    QCOMPARE(direct.notice, std::string());
    const QString expected = QString::fromStdString(direct.ok() ? direct.summary : direct.cause);
    Open();
    Updatefilenm()->setText(Home("quotes/08202000.txt"));
    Button("Update")->click();
    QCOMPARE(Progressupdate()->toolTip(), QString(expected).replace(twinRoot, QDir::toNativeSeparators(home_->path())));
  }

  void progressTooltipPutsANoticeFirst_data() {
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("tooltip");
    const QString rolledBack = "rolled back an interrupted merge of 08202000.txt: merge it again";
    // The notice goes first, joined to the detail by a newline; when either is empty no newline is
    // added.
    QTest::newRow("detail alone") << "" << "1 of 1 symbols merged, 1 lines" << "1 of 1 symbols merged, 1 lines";
    QTest::newRow("notice and detail") << rolledBack << "no such file" << rolledBack + "\nno such file";
    QTest::newRow("notice alone") << rolledBack << "" << rolledBack;
    QTest::newRow("nothing") << "" << "" << "";
  }
  void progressTooltipPutsANoticeFirst() {
    QFETCH(QString, notice);
    QFETCH(QString, detail);
    QFETCH(QString, tooltip);
    QCOMPARE(ProgressTooltip(notice.toStdString(), detail.toStdString()), tooltip);
  }

  void progressShowsTextAsItIs() {
    // The quotes around the stored name are dropped and the markup inside is shown as plain text.
    WriteBytes(Home("Dorvane/lastupd.txt"), "\"<b>A&B</b>\"\r\n");
    Open();
    QCOMPARE(Progressupdate()->textFormat(), Qt::PlainText);
    QCOMPARE(Progressupdate()->text(), QString("Last update file - <b>A&B</b>"));
  }

  // Names from files may hold control characters or look like markup: the
  // progress line and its tooltip show them as written, control characters
  // escaped.
  void namesFromFilesAreShownAsWritten() {
    QDir(home_->path()).mkpath("Dorvane/Datafile");
    // C0 controls, and C1 ones in UTF-8 (a NEL, a CSI).
    WriteBytes(Home("Dorvane/lastupd.txt"), "\"\x1b[31m0820\x07\n2000\xc2\x85\xc2\x9b.txt\"\r\n");
    Open();
#ifdef _WIN32
    // There the names are in the system's code page (1252), in which these
    // four bytes are printable: Â…Â›.
    const QString c1 = QString::fromUtf8("\xc3\x82\xe2\x80\xa6\xc3\x82\xe2\x80\xba");
#else
    // Outside Windows the same bytes appear as \x escapes.
    const QString c1 = QStringLiteral("\\xc2\\x85\\xc2\\x9b");
#endif
    QCOMPARE(Progressupdate()->text(),
             QStringLiteral("Last update file - \\x1b[31m0820\\x07\\x0a2000") + c1 + QStringLiteral(".txt"));

    // The second symbol, with markup and an escape character, has no rows; the tooltip must show
    // its name with < and > as entities and the escape as \x1b.
    WriteBytes(Home("Dorvane/DVSYMBOL.TXT"), "ZB\r\n\"<b>Q\x1b</b>\"\r\n");
    WriteBytes(Home("quotes/08202000.txt"), Row("ZB", "105-16") + "\r\n");
    Updatefilenm()->setText(Home("quotes/08202000.txt"));
    Button("Update")->click();
    QCOMPARE(Progressupdate()->text(), QString("Update completed"));
    const QString tooltip = Progressupdate()->toolTip();
    QVERIFY2(tooltip.contains("no rows for &lt;b&gt;Q\\x1b&lt;/b&gt;"), qPrintable(tooltip));
    QVERIFY2(!tooltip.contains("<b>"), qPrintable(tooltip));
  }

  void buttonsStartTheOutsidePrograms() {
    Open();
    Button("cmdHelp")->click();
    Button("cmdAbout")->click();
    Button("cmdEdit")->click();
    // Help and About go to the word processor, Edit Symbol File to the text editor, in the order
    // pressed, with documents in the data folder.
    const std::vector<LaunchRequest> expected = {
        {OutsideProgram::WordProcessor, Home("Dorvane/Ahelpfil.rtf")},
        {OutsideProgram::WordProcessor, Home("Dorvane/Aboutfil.rtf")},
        {OutsideProgram::TextEditor, Home("Dorvane/DVSYMBOL.TXT")},
    };
    QVERIFY(AsMatched(launcher_.started) == AsMatched(expected));
  }

  // On Windows WordPad and Notepad are started at their fixed short (8.3)
  // paths, with the document's path after one blank.
  void classicCommandLines_data() {
    QTest::addColumn<int>("program");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("commandLine");
    QTest::newRow("help") << int(OutsideProgram::WordProcessor) << "C:\\Dorvane\\Ahelpfil.rtf"
                          << "C:\\Progra~1\\Access~1\\WordPad.exe C:\\Dorvane\\Ahelpfil.rtf";
    QTest::newRow("symbols") << int(OutsideProgram::TextEditor) << "C:\\Dorvane\\DVSymbol.txt"
                             << "C:\\Windows\\NotePad.exe C:\\Dorvane\\DVSymbol.txt";
  }
  void classicCommandLines() {
    QFETCH(int, program);
    QFETCH(QString, document);
    QFETCH(QString, commandLine);
    // The command line is the program and its arguments joined by a single blank.
    const ClassicCommand command = ClassicCommandFor({OutsideProgram(program), document});
    QCOMPARE(command.program + ' ' + command.arguments, commandLine);
  }

  // What the program that tried said is offered behind the details button.
  void noTextEditorShowsAnError() {
    Open();
    // The launcher reports failure with this message, which becomes the box's detail text.
    launcher_.works = false;
    launcher_.message = "no application for text";
    MessageBoxAnswerer answerer;
    Button("cmdEdit")->click();
    QCOMPARE(answerer.seen.size(), 1u);
    QCOMPARE(answerer.seen[0].title, QString("Error"));
    QCOMPARE(AsMatched(answerer.seen[0].text),
             AsMatched("No text editor is set up for plain text files. The symbol file is at " +
                       Home("Dorvane/DVSYMBOL.TXT") + "; install a text editor, for example " +
                       (kIsWindows ? "Notepad" : "mousepad or gedit") + ", and press Edit Symbol File again."));
    QCOMPARE(answerer.seen[0].detail, QString("no application for text"));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  // Without an application for RTF, Help and About show the document in the
  // program's own window, one per document, brought forward when pressed again.
  void noWordProcessorShowsTheBuiltInText() {
    Open();
    launcher_.works = false;
    MessageBoxAnswerer answerer;
    Button("cmdHelp")->click();
    Button("cmdAbout")->click();
    Button("cmdHelp")->click();
    QVERIFY(answerer.seen.empty());
    const auto viewers = window_->findChildren<DocumentViewer*>();
    // Three presses make two viewers: the second Help press reuses the one already open.
    QCOMPARE(viewers.size(), 2);
    QCOMPARE(viewers[0]->windowTitle(), QString("Help"));
    QCOMPARE(viewers[1]->windowTitle(), QString("About"));
    QVERIFY(viewers[0]->isVisible() && viewers[1]->isVisible());
    QVERIFY(viewers[1]->Text()->toPlainText().contains("Version " VARNICK_VERSION));
  }

  void firstStartProvisionsTheDataFolder() {
    Open();
    // The first start creates the Datafile folder, writes the built-in Help and About documents
    // and an empty symbol file, but no lastupd.txt.
    QVERIFY(QFileInfo(Home("Dorvane/Datafile")).isDir());
    QCOMPARE(ReadBytes(Home("Dorvane/Ahelpfil.rtf")), BuiltInDocument(Document::Help));
    QCOMPARE(ReadBytes(Home("Dorvane/Aboutfil.rtf")), BuiltInDocument(Document::About));
    QCOMPARE(ReadBytes(Home("Dorvane/DVSYMBOL.TXT")), QByteArray());
    QVERIFY(!QFile::exists(Home("Dorvane/lastupd.txt")));
    QCOMPARE(Progressupdate()->text(), QString("Lastupd.txt not found!"));
    QVERIFY(BuiltInDocument(Document::Help).startsWith("{\\rtf1"));
    QVERIFY(BuiltInDocument(Document::About).contains(VARNICK_VERSION));
  }

  // A user who made the folder and the symbol file before the first start
  // still gets the rest of the set; nothing that is there changes.
  void existingFilesAreNeverOverwritten() {
    WriteBytes(Home("Dorvane/Ahelpfil.rtf"), "my help");
    // A lowercase name is accepted as the symbol file, and no second one is created beside it.
    WriteBytes(Home("Dorvane/dvsymbol.txt"), "ZB\r\n");
    Open();
    QVERIFY(QFileInfo(Home("Dorvane/Datafile")).isDir());
    QCOMPARE(ReadBytes(Home("Dorvane/Aboutfil.rtf")), BuiltInDocument(Document::About));
    QFile::remove(Home("Dorvane/Aboutfil.rtf"));
    Button("cmdHelp")->click();
    Button("cmdAbout")->click();
    Button("cmdEdit")->click();
    QCOMPARE(ReadBytes(Home("Dorvane/Ahelpfil.rtf")), QByteArray("my help"));
    // Pressing About writes the built-in document again when its file is gone.
    QCOMPARE(ReadBytes(Home("Dorvane/Aboutfil.rtf")), BuiltInDocument(Document::About));  // restored
    QCOMPARE(ReadBytes(Home("Dorvane/dvsymbol.txt")), QByteArray("ZB\r\n"));
    // Exactly three files remain in the folder: nothing else was added.
    QCOMPARE(QDir(Home("Dorvane")).entryList(QDir::Files), QStringList({"Aboutfil.rtf", "Ahelpfil.rtf", "dvsymbol.txt"}));
    QCOMPARE(AsMatched(launcher_.started.back().document), AsMatched(Home("Dorvane/dvsymbol.txt")));
  }

  void editCreatesAMissingSymbolFile() {
    Open();
    // Edit Symbol File writes a new empty symbol file when it is gone.
    QFile::remove(Home("Dorvane/DVSYMBOL.TXT"));
    Button("cmdEdit")->click();
    QCOMPARE(ReadBytes(Home("Dorvane/DVSYMBOL.TXT")), QByteArray());
  }

  void closeEndsWithTheChooser() {
    Open();
    Button("cmdSelect")->click();
    QVERIFY(window_->Chooser()->isVisible());
    // The chooser is not modal; Close hides both windows.
    QVERIFY(window_->isVisible());  // not modal: both stay
    Button("Close")->click();
    QVERIFY(!window_->isVisible());
    QVERIFY(!window_->Chooser()->isVisible());
  }

  void chooserTypedPathReachesTheDateStamp() {
    Open();
    Button("cmdSelect")->click();
    auto* typed = window_->Chooser()->findChild<QLineEdit*>("txtFileName");
    QTest::keyClicks(typed, "D:\\in\\08212000.txt");
    // Return in the chooser's field accepts the typed path, closes the chooser and copies the path
    // into Updatefilenm, which then takes focus.
    QTest::keyClick(typed, Qt::Key_Return);
    QVERIFY(!window_->Chooser()->isVisible());
    QCOMPARE(Updatefilenm()->text(), QString("D:\\in\\08212000.txt"));
    QCOMPARE(window_->DateStamp(), std::string("08212000"));
    QCOMPARE(window_->focusWidget(), Updatefilenm());
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
