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

  // A caption wider than its box widens the box; what lies to its right on
  // its line moves along, keeping its gaps (at least some room, where the
  // box reached into its neighbour), and the window widens, keeping its
  // margin. Other lines, tops and heights stay as the table has them. A
  // later font change fits again from the table's places.
  void captionsMakeRoomForThemselves() {
    static constexpr Control kControls[] = {
        {"lblLong", ControlKind::Label, "A caption far wider than its little box", 0, 0, 315, 255, kPlain, 0},
        {"txtBeside", ControlKind::TextBox, "", 300, 0, 900, 285, kPlain, 1},
        {"cmdFar", ControlKind::Button, "&Far", 1500, 0, 1200, 285, kPlain, 2},
        {"txtBelow", ControlKind::TextBox, "", 600, 600, 2000, 285, kPlain, 3},
    };
    QWidget window;
    const Form form = BuildForm(window, {"frmTest", "Test", 3000, 1200, nullptr, 0, kControls});
    QCOMPARE(window.logicalDpiX(), 96);  // 15 twips to a pixel
    auto* label = form.Get<QLabel>("lblLong");
    auto* beside = form.Get<QLineEdit>("txtBeside");
    const auto check = [&](int textWidth) {
      QVERIFY(label->width() >= textWidth);
      QCOMPARE(label->geometry(), QRect(0, 0, label->width(), 17));
      const int gap = beside->x() - label->width();
      QVERIFY2(gap > 0 && gap < 20, qPrintable(QString::number(gap)));
      QCOMPARE(beside->geometry(), QRect(label->width() + gap, 0, 60, 19));
      QCOMPARE(form.Get<QPushButton>("cmdFar")->geometry(), QRect(beside->x() + 80, 0, 80, 19));
      QCOMPARE(form.Get<QLineEdit>("txtBelow")->geometry(), QRect(40, 40, 133, 19));
      QCOMPARE(window.size(), QSize(beside->x() + 180, 80));
      QCOMPARE(window.minimumSize(), window.maximumSize());
    };
    check(label->fontMetrics().horizontalAdvance(label->text()));
    if (QTest::currentTestFailed()) return;
    QFont large = window.font();
    large.setPointSizeF(2 * large.pointSizeF());
    window.setFont(large);
    check(QFontMetrics(large).horizontalAdvance(label->text()));
    if (QTest::currentTestFailed()) return;
    label->setText("A");
    window.setFont(QFont());
    QCOMPARE(label->geometry(), QRect(0, 0, 21, 17));
    QCOMPARE(beside->geometry(), QRect(20, 0, 60, 19));
    QCOMPARE(window.size(), QSize(200, 80));
  }
};

QTEST_MAIN(ControlTableTest)
#include "control_table_test.moc"
