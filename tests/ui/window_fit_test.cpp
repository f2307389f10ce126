// Every caption of both windows shows whole, in the font the windows get:
// the test runs once per font set up by its environment (see
// CMakeLists.txt), in that font's size and at twice it.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <memory>

#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/transit_file_chooser.h"
#include "ui_test_support.h"

using namespace varnick::ui;
using namespace varnick::ui::testing;

namespace {

// The family the fonts must resolve to; empty where the test runs with
// whatever fonts the system has.
QString WantedFamily() { return qEnvironmentVariable("VARNICK_TEST_FONT_FAMILY"); }
int FontScale() { return qEnvironmentVariableIntValue("VARNICK_TEST_FONT_SCALE") == 2 ? 2 : 1; }

// Text whose width the check measures: the caption without its access mark.
QString Drawn(const QString& caption) {
  QString text = caption;
  return text.replace("&&", "\x01").remove('&').replace('\x01', '&');
}

// The room the control leaves around its caption: frame and margins.
int Frame(QWidget* control) {
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.features |= QStyleOptionButton::AutoDefaultButton;
    return button->width() - button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
  }
  auto* label = static_cast<QLabel*>(control);
  return label->width() - label->contentsRect().width() + 2 * label->margin();
}

// The labels and buttons whose captions are fixed texts: not the progress
// label nor the path label, whose texts come and go.
QList<QWidget*> Captioned(QWidget* window) {
  QList<QWidget*> controls;
  for (QWidget* control : window->findChildren<QWidget*>()) {
    if (!qobject_cast<QPushButton*>(control) && !qobject_cast<QLabel*>(control)) continue;
    if (control->objectName() == "Progressupdate" || control->objectName() == "lblDirName") continue;
    if (control->parentWidget() != window) continue;  // parts of other controls
    controls << control;
  }
  return controls;
}

// Twice the point size, for the window and for every control with a font
// of its own (the title).
void DoubleTheFonts(QWidget* window) {
  for (QWidget* control : window->findChildren<QWidget*>()) {
    if (control->parentWidget() != window || !control->testAttribute(Qt::WA_SetFont)) continue;
    QFont font = control->font();
    font.setPointSizeF(2 * font.pointSizeF());
    control->setFont(font);
  }
  QFont font = window->font();
  font.setPointSizeF(2 * font.pointSizeF());
  window->setFont(font);
}

}  // namespace

class WindowFitTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> home_;
  FakeLauncher launcher_;
  FakeDrives drives_;
  std::unique_ptr<MainWindow> window_;

  QList<QWidget*> Windows() const { return {window_.get(), window_->Chooser()}; }

 private slots:
  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    window_ = std::make_unique<MainWindow>(Environment{
        .where = {QDir::toNativeSeparators(home_->path()).toStdString()},
        .today = [] { return QDate(2001, 1, 5); },
        .launcher = launcher_,
        .drives = drives_,
        .startFolder = home_->path(),
    });
    window_->Load();
    window_->Chooser()->show();
    if (FontScale() == 2) {
      for (QWidget* window : Windows()) DoubleTheFonts(window);
    }
    // The checks below go through the captions: none found would pass them all.
    for (QWidget* window : Windows()) {
      QVERIFY2(!Captioned(window).isEmpty(), qPrintable(window->objectName() + " has no caption to check"));
    }
  }
  void cleanup() { window_.reset(); }

  // Both windows and their message boxes show one family, the one wanted.
  void oneFontFamily() {
    MessageBoxAnswerer answerer;
    ShowError(window_.get(), "main window's box");
    ShowError(window_->Chooser(), "chooser's box");
    QCOMPARE(answerer.seen.size(), 2u);
    const QString family = QFontInfo(window_->findChild<QLabel*>("Updatefile")->font()).family();
    if (!WantedFamily().isEmpty()) QCOMPARE(family, WantedFamily());
    for (QWidget* window : Windows()) {
      for (QWidget* control : Captioned(window)) QCOMPARE(QFontInfo(control->font()).family(), family);
    }
    for (const SeenBox& box : answerer.seen) QCOMPARE(box.family, family);
  }

  void everyCaptionFits() {
    for (QWidget* window : Windows()) {
      for (QWidget* control : Captioned(window)) {
        const QString text = Drawn(control->property("text").toString());
        const int needed = control->fontMetrics().horizontalAdvance(text) + Frame(control);
        if (needed > control->width()) {
          QFAIL(qPrintable(QString("%1 needs %2 pixels for \"%3\" in %4 %5 pt, has %6")
                               .arg(control->objectName())
                               .arg(needed)
                               .arg(text, QFontInfo(control->font()).family())
                               .arg(control->font().pointSizeF())
                               .arg(control->width())));
        }
      }
    }
  }

  // No control reaches past its window's edge, and no caption into a
  // control beside it. (The form's own boxes may touch those above and
  // below them by a pixel; the caption's middle line does not.)
  void nothingOverlaps() {
    for (QWidget* window : Windows()) {
      const QList<QWidget*> controls = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
      for (QWidget* control : controls) {
        QVERIFY2(window->rect().contains(control->geometry()), qPrintable(control->objectName()));
      }
      for (QWidget* control : Captioned(window)) {
        // The caption's middle line, as far as the text reaches.
        const QString text = Drawn(control->property("text").toString());
        const QRect box = control->geometry();
        const QRect caption(box.left(), box.center().y(),
                            std::min(box.width(), control->fontMetrics().horizontalAdvance(text) + Frame(control)), 1);
        for (QWidget* other : controls) {
          if (other == control || other->isWindow()) continue;
          QVERIFY2(!caption.intersects(other->geometry()),
                   qPrintable(control->objectName() + " overlaps " + other->objectName()));
        }
      }
    }
  }
};

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
