// The form that BuildForm hands back: each control by its name and kind, and
// a loud failure for a name or kind the table does not have.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "ui/control_table.h"
#include "ui/file_list.h"

using namespace varnick::ui;

namespace {

// A form with a button, a text box and a directory list.
Form BuildTestForm(QWidget& window) {
  static constexpr Control kControls[] = {
      {"cmdOK", ControlKind::Button, "&OK", 0, 0, 1215, 495, kPlain, 0},
      {"txtFileName", ControlKind::TextBox, "", 0, 600, 2535, 285, kPlain, 1},
      {"dirDirectory", ControlKind::DirListBox, "", 0, 1200, 2655, 2232, kPlain, 2},
  };
  return BuildForm(window, {"frmTest", "Test", 5640, 4560, nullptr, 0, kControls});
}

// Asks `form` for the control `name` as the class `kind` names.
QWidget* GetAs(const Form& form, const QString& kind, const char* name) {
  if (kind == "QPushButton") return form.Get<QPushButton>(name);
  if (kind == "QLabel") return form.Get<QLabel>(name);
  if (kind == "QLineEdit") return form.Get<QLineEdit>(name);
  if (kind == "FileList") return form.Get<FileList>(name);
  return form.Get<QWidget>(name);
}

}  // namespace

class ControlTableTest : public QObject {
  Q_OBJECT

 private slots:
  void getFindsTheControlOrFailsNamingIt_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failure");  // empty: the control is handed back
    QTest::newRow("button") << "cmdOK" << "QPushButton" << "";
    QTest::newRow("text box as its base class") << "txtFileName" << "QLineEdit" << "";
    QTest::newRow("any control as a widget") << "dirDirectory" << "QWidget" << "";
    QTest::newRow("misspelt name") << "cmdOk" << "QPushButton" << "form frmTest has no control cmdOk";
    QTest::newRow("wrong kind") << "cmdOK" << "QLabel" << "control cmdOK of form frmTest is a QPushButton, not a QLabel";
    QTest::newRow("sibling class") << "dirDirectory" << "FileList"
                                   << "control dirDirectory of form frmTest is a varnick::ui::DirectoryList, not a "
                                      "varnick::ui::FileList";
  }
  void getFindsTheControlOrFailsNamingIt() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, failure);
    QWidget window;
    const Form form = BuildTestForm(window);
    QWidget* control = nullptr;
    QString thrown;
    try {
      control = GetAs(form, kind, name.toLatin1().constData());
    } catch (const std::logic_error& error) {
      thrown = error.what();
    }
    QCOMPARE(thrown, failure);
    if (failure.isEmpty()) QCOMPARE(control, window.findChild<QWidget*>(name));
  }
};

QTEST_MAIN(ControlTableTest)
#include "control_table_test.moc"
