/*
 * Tests the transit file chooser on a folder tree made afresh for each test in a temporary folder,
 * with a fake set of drives and a fake main window standing as the target that receives the chosen
 * path. init builds the tree, gives the drives three roots (one of them marked without a medium),
 * opens the chooser at the quotes folder and waits until it is the active window. The tests then
 * drive it with real mouse and key events, reaching its controls by object name through the
 * helpers below. They read what the chooser handed over from the fake's record of paths and focus
 * calls. The free functions WithTrailingSeparator and DriveOf are checked directly, without the
 * dialog.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "ui/directory_list.h"
#include "ui/directory_list_label.h"
#include "ui/drive_list.h"
#include "ui/file_list.h"
#include "ui/transit_file_chooser.h"
#include "ui/transit_file_target.h"
#include "ui_test_support.h"

using namespace varnick::ui;
using namespace varnick::ui::testing;

namespace {

// Stands for the main window: remembers what the chooser did to it.
class FakeMainWindow : public TransitFileTarget {
 public:
  // Records each handed-over path in order; tests compare the whole list, so a second hand-over or
  // a missing one fails the comparison.
  void SetTransitFile(const QString& path) override { written << path; }
  // Counts focus requests: OK and Cancel each expect exactly one, and an OK refused for lack of a
  // name expects none.
  void FocusTransitFile() override { ++focused; }
  QStringList written;
  int focused = 0;
};

// The file system's root ("/", or on Windows the system drive "C:\" or the like)
// and paths under it, as the system writes them.
QString Root() { return QDir::toNativeSeparators(QDir::rootPath()); }
// rootPath ends with a separator ("/" or "C:/"), so plain concatenation gives a full path, e.g.
// "media/nodisc" becomes "/media/nodisc" on Unix, in native separators as the chooser shows paths.
QString Absolute(const QString& relative) { return QDir::toNativeSeparators(QDir::rootPath() + relative); }

// Item texts in list order; these are the shown texts, so for names with control characters they
// are the escaped forms, not the file names.
QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

}  // namespace

class TransitFileChooserTest : public QObject {
  Q_OBJECT

 private:
  // The chooser reports paths with native separators, so every expected path under the temporary
  // tree is built in that form.
  QString Folder(const QString& relative) const { return QDir::toNativeSeparators(root_->filePath(relative)); }
  // Controls are found by the object names listed in the control table; a renamed control yields
  // null here.
  QLineEdit* FileName() const { return chooser_->findChild<QLineEdit*>("txtFileName"); }
  DirectoryPathLabel* DirName() const { return chooser_->findChild<DirectoryPathLabel*>("lblDirName"); }
  DriveList* Drive() const { return chooser_->findChild<DriveList*>("drvDrive"); }
  DirectoryList* Directories() const { return chooser_->findChild<DirectoryList*>("dirDirectory"); }
  FileList* Files() const { return chooser_->findChild<FileList*>("filFiles"); }
  QPushButton* Button(const char* name) const { return chooser_->findChild<QPushButton*>(name); }

  // Centre of the first exactly matching item; (-1, -1) when the text is not listed, so a click
  // lands outside every item instead of stopping the test here.
  QPoint Where(QListWidget* list, const QString& text) const {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? QPoint(-1, -1) : list->visualItemRect(found.first()).center();
  }
  void Click(QListWidget* list, const QString& text) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Where(list, text));
  }
  void DoubleClick(QListWidget* list, const QString& text) {
    // A double-click is a press and release followed by a second press
    // that the system reports as a double-click.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, Where(list, text));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, Where(list, text));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, Where(list, text));
  }
  // Makes the named entry current and presses Return, the keyboard way of opening a folder; the
  // entry must be listed, since first() is taken unchecked.
  void OpenFolder(const QString& name) {
    Directories()->setCurrentItem(Directories()->findItems(name, Qt::MatchExactly).first());
    QTest::keyClick(Directories(), Qt::Key_Return);
  }
  // Chooses by shown text, which for a drive with control characters is the escaped form; a text
  // not listed gives index -1 and so no selection.
  void PickDrive(const QString& root) { Drive()->setCurrentIndex(Drive()->findText(root)); }
  // Focus checks such as focusWidget and tabbing into a list need the window to hold keyboard
  // focus, so this waits until it is active.
  void Show() {
    chooser_->show();
    chooser_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(chooser_.get()));
  }

  std::unique_ptr<QTemporaryDir> root_;
  FakeDrives drives_;
  FakeMainWindow main_;
  std::unique_ptr<TransitFileChooser> chooser_;

 private slots:
  // Every file is empty: only names matter. quotes holds two day files, Notes.txt and the
  // subfolder archive; usb holds one file and serves as a second drive.
  void init() {
    root_ = std::make_unique<QTemporaryDir>();
    for (const char* file : {"quotes/08212000.txt", "quotes/08202000.txt", "quotes/Notes.txt",
                             "quotes/archive/07312000.txt", "usb/x.txt"}) {
      WriteBytes(root_->filePath(file), "");
    }
    // The real root, the usb folder, and a media/nodisc path that is never created; only the last
    // is listed as having no medium.
    drives_.roots = {Root(), Folder("usb"), Absolute("media/nodisc")};
    drives_.withoutMedium = {Absolute("media/nodisc")};
    // The same test object runs every test, so the fake's record is cleared here rather than
    // carried over.
    main_ = FakeMainWindow();
    // The chooser starts at quotes and holds the fake by reference; main_ lives as long as the
    // test object, longer than any chooser.
    chooser_ = std::make_unique<TransitFileChooser>(drives_, Folder("quotes"), main_);
    Show();
  }
  void cleanup() { chooser_.reset(); }

  // Geometry is in pixels at 96 DPI; "<dir>" in a caption stands for the quotes folder. A combo
  // box has no text property, so its caption reads as empty.
  void controlTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");  // pixels at 96 DPI
    QTest::newRow("lblFileName") << "lblFileName" << "QLabel" << "File Name:" << QRect(8, 8, 81, 17);
    QTest::newRow("txtFileName") << "txtFileName" << "QLineEdit" << "" << QRect(8, 24, 169, 19);
    QTest::newRow("lblDirectories") << "lblDirectories" << "QLabel" << "Directories:" << QRect(192, 8, 81, 17);
    QTest::newRow("cmdCancel") << "cmdCancel" << "QPushButton" << "&Cancel" << QRect(88, 256, 89, 33);
    QTest::newRow("cmdOK") << "cmdOK" << "QPushButton" << "&OK" << QRect(200, 256, 81, 33);
    QTest::newRow("drvDrive") << "drvDrive" << "QComboBox" << "" << QRect(192, 224, 177, 21);
    QTest::newRow("lblDrive") << "lblDrive" << "QLabel" << "Drive:" << QRect(192, 208, 81, 17);
    QTest::newRow("dirDirectory") << "dirDirectory" << "QListWidget" << "" << QRect(192, 48, 177, 149);
    QTest::newRow("lblDirName") << "lblDirName" << "QLabel" << "<dir>" << QRect(192, 24, 177, 17);
    QTest::newRow("filFiles") << "filFiles" << "QListWidget" << "" << QRect(8, 48, 169, 197);
  }
  void controlTable() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    auto* control = chooser_->findChild<QWidget*>(name);
    QVERIFY(control);
    QVERIFY(control->inherits(kind.toLatin1()));
    // replace edits the fetched copy, so the row's data stays as written.
    QCOMPARE(control->property("text").toString(), caption.replace("<dir>", Folder("quotes")));
    QCOMPARE(control->geometry(), geometry);
    // The attribute is unset when no font was given to the control itself, so it keeps the
    // dialog's font.
    QVERIFY(!control->testAttribute(Qt::WA_SetFont));  // the system's dialog font
  }

  // The dialog is not modal, OK is the default button that Enter presses, and the focus starts in
  // the name box.
  void windowAndKeyboard() {
    QCOMPARE(chooser_->windowTitle(), QString("Select Transit file"));
    QCOMPARE(chooser_->size(), QSize(376, 304));
    QVERIFY(!chooser_->isModal());
    QVERIFY(Button("cmdOK")->isDefault());
    QCOMPARE(DirName()->frameShape(), QFrame::Box);
    QCOMPARE(chooser_->focusWidget(), FileName());
    QStringList order;
    QWidget* widget = FileName();
    // Walks the focus chain once round from the name box, keeping only widgets that accept Tab, so
    // the labels drop out of the order.
    do {
      if (widget->focusPolicy() & Qt::TabFocus) order << widget->objectName();
      widget = widget->nextInFocusChain();
    } while (widget != FileName());
    QCOMPARE(order, QStringList({"txtFileName", "cmdCancel", "cmdOK", "drvDrive", "dirDirectory", "filFiles"}));
  }

  // quotes lies under the real root, so that is the drive. The folder list runs from the root down
  // to quotes and then its subfolders, and quotes is current. Files sort digits before letters.
  void loadsAtTheStartFolder() {
    QCOMPARE(Drive()->Drive(), Root());
    QCOMPARE(Drive()->Roots(), drives_.roots);
    QCOMPARE(Directories()->Path(), Folder("quotes"));
    QCOMPARE(Files()->Path(), Folder("quotes"));
    QCOMPARE(DirName()->text(), Folder("quotes"));
    QCOMPARE(Texts(Files()), QStringList({"08202000.txt", "08212000.txt", "Notes.txt"}));
    QCOMPARE(Texts(Directories()).first(), Root());
    QCOMPARE(Texts(Directories()).last(), QString("archive"));
    QCOMPARE(Directories()->currentItem()->text(), QString("quotes"));
  }

  // A picked file is handed over as folder plus name; anything typed is handed over as typed, not
  // joined to the folder, even when it names a listed file or differs from the picked one only in
  // case.
  void okHandsOverThePath_data() {
    QTest::addColumn<QString>("picked");  // clicked in the file list first
    QTest::addColumn<QString>("typed");   // then typed over the name; null: left alone
    QTest::addColumn<QString>("result");  // "<dir>" stands for the folder
    QTest::newRow("picked") << "08202000.txt" << QString() << "<dir>/08202000.txt";
    QTest::newRow("typed full path") << "" << "D:\\in\\08212000.txt" << "D:\\in\\08212000.txt";
    QTest::newRow("picked, then case changed") << "08202000.txt" << "08202000.TXT" << "08202000.TXT";
    QTest::newRow("listed name typed, not picked") << "" << "Notes.txt" << "Notes.txt";
    QTest::newRow("picked, then another name") << "Notes.txt" << "08212000.txt" << "08212000.txt";
  }
  void okHandsOverThePath() {
    QFETCH(QString, picked);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    if (!picked.isEmpty()) {
      Click(Files(), picked);
      QCOMPARE(FileName()->text(), picked);
    }
    // A null value leaves the box as the click left it; the rows use only null or a non-empty
    // name.
    if (!typed.isNull()) {
      FileName()->selectAll();
      QTest::keyClicks(FileName(), typed);
    }
    Button("cmdOK")->click();
    // "<dir>/08202000.txt" becomes the quotes folder, a native separator and the name.
    QCOMPARE(main_.written, QStringList({result.replace("<dir>/", Folder("quotes") + QDir::separator())}));
    QCOMPARE(main_.focused, 1);
    QVERIFY(chooser_->isHidden());
  }

  // Every click names the file, also a click on the file already selected.
  void clickingTheSelectedFileNamesItAgain() {
    Click(Files(), "Notes.txt");
    FileName()->selectAll();
    QTest::keyClicks(FileName(), "08212000.txt");
    Click(Files(), "Notes.txt");
    QCOMPARE(FileName()->text(), QString("Notes.txt"));
    QVERIFY(chooser_->isVisible());  // a second click is no double-click
  }

  // Tabbing into a list lands on its selected entry; with none selected,
  // the entry the focus lands on becomes the selection. In the file list,
  // as in a file dialog, that file is then the one chosen: its name
  // replaces what the box held. A folder is no file: the box stays.
  void focusAndSelectionAgree_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("selected");  // empty: nothing
    QTest::addColumn<QString>("current");   // after the focus came in
    QTest::newRow("files, none selected") << "filFiles" << "" << "08202000.txt";
    QTest::newRow("files, current off the selection") << "filFiles" << "Notes.txt" << "Notes.txt";
    QTest::newRow("directories, current off the selection") << "dirDirectory" << "quotes" << "quotes";
  }
  // Selection and focus mark are set apart first: NoUpdate moves the mark to the first entry
  // without touching the selection. The Tab focus-in must then bring the two together, and only
  // the file list may overwrite the typed name.
  void focusAndSelectionAgree() {
    QFETCH(QString, list);
    QFETCH(QString, selected);
    QFETCH(QString, current);
    auto* entries = chooser_->findChild<QListWidget*>(list);
    QCOMPARE(chooser_->focusWidget(), FileName());
    entries->clearSelection();
    if (!selected.isEmpty()) entries->findItems(selected, Qt::MatchExactly).first()->setSelected(true);
    entries->setCurrentItem(entries->item(0), QItemSelectionModel::NoUpdate);  // the focus mark elsewhere
    FileName()->setText("typed.txt");
    entries->setFocus(Qt::TabFocusReason);
    QVERIFY(entries->hasFocus());
    QCOMPARE(entries->currentItem()->text(), current);
    // Exactly one entry is selected and it is the current one.
    QCOMPARE(entries->selectedItems(), QList<QListWidgetItem*>({entries->currentItem()}));
    QCOMPARE(FileName()->text(), list == "filFiles" ? current : QString("typed.txt"));
  }

  // The keyboard alone picks a file: Tab into the list names the file under
  // the focus, the arrows move it, Enter in the list is OK; also in a folder
  // of one file, where the arrows can't move and Space picks it.
  void theKeyboardDrivesTheFileList() {
    // Tab names the first file, Down the second, End the last; Up from Notes.txt returns to
    // 08212000.txt, and Return in the list hands that one over as OK would.
    Files()->setFocus(Qt::TabFocusReason);
    QCOMPARE(FileName()->text(), QString("08202000.txt"));
    QTest::keyClick(Files(), Qt::Key_Down);
    QCOMPARE(FileName()->text(), QString("08212000.txt"));
    QTest::keyClick(Files(), Qt::Key_End);
    QCOMPARE(FileName()->text(), QString("Notes.txt"));
    QTest::keyClick(Files(), Qt::Key_Up);
    QTest::keyClick(Files(), Qt::Key_Return);
    QCOMPARE(main_.written, QStringList({Folder("quotes/08212000.txt")}));
    QVERIFY(chooser_->isHidden());
  }
  // The usb drive holds only x.txt, so the arrows have nowhere to move.
  void theKeyboardPicksTheOneFileOfAFolder() {
    PickDrive(Folder("usb"));  // x.txt, alone
    FileName()->setFocus();
    QTest::keyClicks(FileName(), "typed.txt");
    Files()->setFocus(Qt::TabFocusReason);
    QCOMPARE(FileName()->text(), QString("x.txt"));
    Files()->clearSelection();  // the focus mark alone: the arrows can't move it, Space picks it
    FileName()->setText("typed.txt");
    QTest::keyClick(Files(), Qt::Key_Down);
    QCOMPARE(FileName()->text(), QString("x.txt"));
    Files()->clearSelection();
    FileName()->setText("typed.txt");
    QTest::keyClick(Files(), Qt::Key_Space);
    QCOMPARE(FileName()->text(), QString("x.txt"));
    // Keypad Enter counts as Return: OK with the picked file.
    QTest::keyClick(Files(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(main_.written, QStringList({Folder("usb/x.txt")}));
    QVERIFY(chooser_->isHidden());
  }

  // Enter in a list without files is OK with the name in the box.
  void enterInAnEmptyFileListKeepsTheTypedName() {
    // After the folder's only file is removed, Reload empties the list; Enter then hands over the
    // typed name bare, not joined to the folder.
    OpenFolder("archive");
    QVERIFY(QFile::remove(root_->filePath("quotes/archive/07312000.txt")));
    Files()->Reload();
    QCOMPARE(Files()->count(), 0);
    QTest::keyClicks(FileName(), "08212000.txt");
    Files()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Files(), Qt::Key_Return);
    QCOMPARE(main_.written, QStringList({"08212000.txt"}));
  }

  // Return in the name box is OK; after showing again, a double-click on a file is OK too, with
  // the full path. The record keeps both hand-overs.
  void enterAndDoubleClickAreOK() {
    QTest::keyClicks(FileName(), "08212000.txt");
    QTest::keyClick(FileName(), Qt::Key_Return);
    QVERIFY(chooser_->isHidden());
    Show();
    DoubleClick(Files(), "Notes.txt");
    QCOMPARE(main_.written, QStringList({"08212000.txt", Folder("quotes/Notes.txt")}));
    QVERIFY(chooser_->isHidden());
  }

  // A root already ends with a separator and stays as it is; any other folder gets one, so joining
  // a name never doubles the separator.
  void oneSeparatorAfterARootFolder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("withSeparator");
    QTest::newRow("root") << Root() << Root();
    QTest::newRow("folder") << Absolute("quotes") << Absolute("quotes") + QDir::separator();
  }
  void oneSeparatorAfterARootFolder() {
    QFETCH(QString, folder);
    QFETCH(QString, withSeparator);
    QCOMPARE(WithTrailingSeparator(folder), withSeparator);
  }

  // The drive is the deepest root that holds the path as whole components: media/usb/q belongs to
  // media/usb, but media/usbkey only shares its first letters and falls back to the real root.
  void driveOfAPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("drive");
    QTest::newRow("root") << Root() << Root();
    QTest::newRow("on the root's file system") << Absolute("home/u") << Root();
    QTest::newRow("the mount point") << Absolute("media/usb") << Absolute("media/usb");
    QTest::newRow("under the mount point") << Absolute("media/usb/q") << Absolute("media/usb");
    QTest::newRow("name that only begins alike") << Absolute("media/usbkey") << Root();
  }
  void driveOfAPath() {
    QFETCH(QString, path);
    QFETCH(QString, drive);
    QCOMPARE(DriveOf(path, {Root(), Absolute("media/usb")}), drive);
  }

  void cancelAndEscapeLeaveEverythingAsItWas_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Esc") << true;
  }
  // End then "x" appends, so the box holds "07312000.txtx". Cancel and Escape hide without handing
  // anything over yet still focus the target once, and showing again brings back the text, folder,
  // selection and drive.
  void cancelAndEscapeLeaveEverythingAsItWas() {
    QFETCH(bool, escape);
    OpenFolder("archive");
    Click(Files(), "07312000.txt");
    QTest::keyClick(FileName(), Qt::Key_End);
    QTest::keyClicks(FileName(), "x");
    if (escape) {
      QTest::keyClick(FileName(), Qt::Key_Escape);
    } else {
      Button("cmdCancel")->click();
    }
    QVERIFY(chooser_->isHidden());
    QVERIFY(main_.written.isEmpty());
    QCOMPARE(main_.focused, 1);
    Show();
    QCOMPARE(FileName()->text(), QString("07312000.txtx"));
    QCOMPARE(Directories()->Path(), Folder("quotes/archive"));
    QCOMPARE(DirName()->text(), Folder("quotes/archive"));
    QCOMPARE(Files()->SelectedFileName(), QString("07312000.txt"));
    QCOMPARE(Drive()->Drive(), Root());
  }

  // An empty box refuses OK with a warning that offers only Ok; the chooser stays, and nothing is
  // handed over or focused.
  void okWithoutANameChangesNothing() {
    MessageBoxAnswerer answerer;
    Button("cmdOK")->click();
    QCOMPARE(answerer.seen.size(), 1u);
    QCOMPARE(answerer.seen[0].title, QString("Error"));
    QCOMPARE(answerer.seen[0].text, QString("No file is selected!"));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(chooser_->isVisible());
    QVERIFY(main_.written.isEmpty());
    QCOMPARE(main_.focused, 0);
  }

  // Picking the root without a medium shows the error and puts back the previous drive and its
  // folder.
  void driveWithoutMediumReturnsToThePreviousDrive() {
    MessageBoxAnswerer answerer;
    PickDrive(Absolute("media/nodisc"));
    QCOMPARE(answerer.seen.size(), 1u);
    QCOMPARE(answerer.seen[0].title, QString("Error"));
    QCOMPARE(answerer.seen[0].text, QString("Drive error!"));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(Drive()->Drive(), Root());
    QCOMPARE(Directories()->Path(), Folder("quotes"));
    QCOMPARE(DirName()->text(), Folder("quotes"));
  }

  // Each drive remembers its own folder: back on the real root the lists return to quotes/archive,
  // not to the root itself.
  void eachDriveKeepsItsCurrentFolder() {
    OpenFolder("archive");
    PickDrive(Folder("usb"));
    QCOMPARE(Directories()->Path(), Folder("usb"));
    QCOMPARE(Texts(Files()), QStringList({"x.txt"}));
    PickDrive(Root());
    QCOMPARE(Directories()->Path(), Folder("quotes/archive"));
    QCOMPARE(DirName()->text(), Folder("quotes/archive"));
  }

  // Double-clicking the parent entry quotes opens it; in the folder list this never counts as OK.
  void openingADirectoryEntryMovesTheLists() {
    OpenFolder("archive");
    QCOMPARE(Directories()->Path(), Folder("quotes/archive"));
    QCOMPARE(Texts(Files()), QStringList({"07312000.txt"}));
    QCOMPARE(DirName()->text(), Folder("quotes/archive"));
    QCOMPARE(Directories()->currentItem()->text(), QString("archive"));
    DoubleClick(Directories(), "quotes");
    QCOMPARE(Directories()->Path(), Folder("quotes"));
    QCOMPARE(Texts(Files()), QStringList({"08202000.txt", "08212000.txt", "Notes.txt"}));
    QVERIFY(chooser_->isVisible());  // Enter in the directory list opens, it doesn't press OK
    QVERIFY(main_.written.isEmpty());
  }

  // Opening a folder keeps the typed name but clears the file selection.
  void changingFolderKeepsTheTypedName() {
    QTest::keyClicks(FileName(), "08212000.txt");
    OpenFolder("archive");
    QCOMPARE(FileName()->text(), QString("08212000.txt"));
    QCOMPARE(Files()->SelectedFileName(), QString());
  }

  // What changed while the chooser was hidden shows when it is shown
  // again; what the user picked stays picked where it is still there.
  void listsAreReadAgainWhenShown_data() {
    QTest::addColumn<QString>("removed");  // besides the changes every row makes
    QTest::addColumn<QString>("selected");  // afterwards
    QTest::newRow("picked file still there") << "" << "08202000.txt";
    QTest::newRow("picked file removed") << "08202000.txt" << "";
  }
  // While hidden, a file and a folder are added, Notes.txt is removed, the picked file may be
  // removed too, and a drive root is added. Showing must re-read all of it, and the box text stays
  // even when its file is gone.
  void listsAreReadAgainWhenShown() {
    QFETCH(QString, removed);
    QFETCH(QString, selected);
    Click(Files(), "08202000.txt");
    FileName()->setFocus();  // a list that gets the focus back selects an entry of its own
    Button("cmdCancel")->click();
    WriteBytes(root_->filePath("quotes/08222000.txt"), "");
    QVERIFY(QDir(root_->path()).mkpath("quotes/new"));
    QVERIFY(QFile::remove(root_->filePath("quotes/Notes.txt")));
    if (!removed.isEmpty()) QVERIFY(QFile::remove(root_->filePath("quotes/" + removed)));
    drives_.roots << Absolute("media/stick");
    Show();
    QStringList files = {"08202000.txt", "08212000.txt", "08222000.txt"};
    files.removeAll(removed);
    QCOMPARE(Texts(Files()), files);
    // The entries from quotes on are quotes and its subfolders in sorted order.
    QCOMPARE(Texts(Directories()).mid(Texts(Directories()).indexOf("quotes")), QStringList({"quotes", "archive", "new"}));
    QCOMPARE(Files()->SelectedFileName(), selected);
    QCOMPARE(FileName()->text(), QString("08202000.txt"));  // what the box holds is the user's
    QCOMPARE(Drive()->Roots(), drives_.roots);
    QCOMPARE(Drive()->Drive(), Root());
  }

#ifndef Q_OS_WIN
  // A name with a control character in it (an escape sequence that would
  // steer a terminal, a line end) is shown with the character written as
  // \xNN, in the file list and the folder list alike; the name chosen is
  // the name itself.
  void namesWithControlCharactersAreShownEscaped() {
    // The name holds an escape, a colour sequence and a line end; the list shows \x1b and \x0a,
    // and a click on that shown text yields the real name.
    const QString file = QString::fromUtf8("08232000\x1b[31m\n.txt");
    // The literal is split because a \x escape would swallow the hex digit 'b' that starts "box".
    const QString folder = QString::fromUtf8("in\x07" "box");
    WriteBytes(root_->filePath("quotes/" + file), "");
    QVERIFY(QDir(root_->path()).mkpath("quotes/" + folder));
    Button("cmdCancel")->click();
    Show();
    QVERIFY(Texts(Files()).contains("08232000\\x1b[31m\\x0a.txt"));
    QVERIFY2(Texts(Directories()).contains("in\\x07box"), qPrintable(Texts(Directories()).join("|")));
    Click(Files(), "08232000\\x1b[31m\\x0a.txt");
    QCOMPARE(Files()->SelectedFileName(), file);
    QCOMPARE(FileName()->text(), file);
  }

  // The same for a drive whose root carries a medium's label.
  void drivesWithControlCharactersAreShownEscaped() {
    // A drive root holding an escape sequence ended by a bell; the list shows it escaped and never
    // raw, yet picking the shown text selects the real root.
    const QString label = Folder(QString::fromUtf8("usb\x1b]0;x\x07"));
    QVERIFY(QDir().mkpath(label));
    Button("cmdCancel")->click();
    drives_.roots << label;
    Show();
    Drive()->showPopup();
    QVERIFY(Drive()->findText(Folder("usb\\x1b]0;x\\x07")) >= 0);
    QCOMPARE(Drive()->findText(label), -1);
    PickDrive(Folder("usb\\x1b]0;x\\x07"));
    QCOMPARE(Drive()->Drive(), label);
    QCOMPARE(Directories()->Path(), label);
  }
#endif

  // The drive shown is unplugged while the chooser is hidden.
  void driveThatIsGoneIsLeft() {
    // The usb drive is removed and unlisted while hidden; on showing, the chooser falls back to
    // the real root and lists the removed folder's parent, the temporary folder.
    PickDrive(Folder("usb"));
    QCOMPARE(Directories()->Path(), Folder("usb"));
    Button("cmdCancel")->click();
    drives_.roots.removeAll(Folder("usb"));
    QVERIFY(QDir(Folder("usb")).removeRecursively());
    Show();
    QCOMPARE(Directories()->Path(), QDir::toNativeSeparators(root_->path()));
    QCOMPARE(Drive()->Drive(), Root());
    QCOMPARE(Drive()->Roots(), drives_.roots);
  }

  // Changes appear while the chooser is shown, without reopening it, so the checks poll with QTRY;
  // the selected file and the current folder entry stay as they were.
  void shownFolderFollowsChanges() {
    Click(Files(), "Notes.txt");
    WriteBytes(root_->filePath("quotes/08222000.txt"), "");
    QVERIFY(QDir(root_->path()).mkpath("quotes/new"));
    QTRY_COMPARE(Texts(Files()), QStringList({"08202000.txt", "08212000.txt", "08222000.txt", "Notes.txt"}));
    QTRY_COMPARE(Texts(Directories()).last(), QString("new"));
    QCOMPARE(Files()->SelectedFileName(), QString("Notes.txt"));
    QCOMPARE(Directories()->currentItem()->text(), QString("quotes"));
  }

  // The folder shown stops being a folder that can be read: the chooser
  // moves up to the nearest one that can, and goes on working.
  void shownFolderGone_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("removed") << "removed";
#ifndef Q_OS_WIN
    QTest::newRow("replaced by a FIFO") << "fifo";
    QTest::newRow("made unreadable") << "unreadable";
#endif
  }
  void shownFolderGone() {
    QFETCH(QString, how);
    OpenFolder("archive");
    const QString archive = root_->filePath("quotes/archive");
    QVERIFY(QDir(archive).removeRecursively());
#ifndef Q_OS_WIN
    // A FIFO at the same path keeps the name present but not a folder.
    if (how == "fifo") QCOMPARE(mkfifo(archive.toLocal8Bit().constData(), 0600), 0);
    if (how == "unreadable") {
      // ctest runs this test as an ordinary user (tests/as_ordinary_user.sh).
      QVERIFY2(geteuid() != 0, "root reads every folder: run this test as an ordinary user");
      QVERIFY(QDir().mkdir(archive));
      // The folder is opened again after being recreated, so the folder shown is the one then made
      // unreadable by mode 0.
      OpenFolder("archive");
      QCOMPARE(chmod(archive.toLocal8Bit().constData(), 0), 0);
    }
#endif
    QTRY_COMPARE(Directories()->Path(), Folder("quotes"));
    QCOMPARE(DirName()->text(), Folder("quotes"));
    QCOMPARE(Files()->Path(), Folder("quotes"));
    QCOMPARE(Drive()->Drive(), Root());
    Click(Files(), "Notes.txt");
    Button("cmdOK")->click();
    QCOMPARE(main_.written, QStringList({Folder("quotes/Notes.txt")}));
  }

  // A path longer than its label loses its middle, not its end.
  void longPathIsShortenedInTheMiddle() {
    // The deep folder appears through the chooser's watching, so the check polls until it is
    // listed.
    const QString deep = "a folder whose name alone is wider than the label/and the folder inside it";
    QVERIFY(QDir(root_->path()).mkpath("quotes/" + deep));
    QTRY_VERIFY(Texts(Directories()).contains("a folder whose name alone is wider than the label"));
    OpenFolder("a folder whose name alone is wider than the label");
    OpenFolder("and the folder inside it");
    const QString path = Folder("quotes/" + deep);
    QCOMPARE(DirName()->text(), path);
    QCOMPARE(DirName()->toolTip(), path);
    const QString shown = DirName()->ShownText();
    // The shortened text holds an ellipsis, keeps the path's start and its end, and fits inside
    // the label.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY2(shown.startsWith(path.left(2)) && shown.endsWith("inside it"), qPrintable(shown));
    QVERIFY(DirName()->fontMetrics().horizontalAdvance(shown) < DirName()->contentsRect().width());
    // Widened past the full path's width with 40 pixels to spare, the label shows the path whole,
    // and its text and tooltip always hold the full path.
    DirName()->resize(DirName()->fontMetrics().horizontalAdvance(path) + 40, DirName()->height());
    QCOMPARE(DirName()->ShownText(), path);
    OpenFolder("quotes");
    QCOMPARE(DirName()->ShownText(), Folder("quotes"));
    QCOMPARE(DirName()->toolTip(), Folder("quotes"));
  }
};

// QTEST_MAIN makes the application and runs every private slot, with init before each test and
// cleanup after it.
QTEST_MAIN(TransitFileChooserTest)
#include "transit_file_chooser_test.moc"
