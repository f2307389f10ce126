#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <array>

#include "ui/control_table.h"
#include "ui/data_folder.h"
#include "ui/document_viewer.h"
#include "ui/launcher.h"
#include "ui/merge_order_prompt.h"
#include "ui/message_box.h"
#include "ui/shown_text.h"
#include "ui/text_conversion.h"
#include "ui/transit_file_chooser.h"
#include "varnick/findings_brief.h"
#include "varnick/lock_wait.h"

namespace varnick::ui {

namespace {

using enum ControlKind;

constexpr std::array kControls = {
    // name             kind     caption               left  top   width height other                          tab
    Control{"Update",         Button,  "&Update",            480, 3720, 1212, 492, kPlain,                         0},
    Control{"Label1",         Label,   "Dorvane updater",    480,  720, 4692, 492, kTitle,                         1},
    Control{"Label2",         Label,   "Daily price history merge", 480, 1440, 3372, 252, kHighlighted,        2},
    Control{"Updatefile",     Label,   "Update file:",       480, 2160, 1092, 252, kPlain,                         3},
    Control{"Updatefilenm",   TextBox, "",                  1560, 2040, 2892, 372, kAlignRight | kKeepSelection,   4},
    Control{"Close",          Button,  "&Close",            4080, 3720, 1212, 492, kPlain,                         5},
    Control{"Progress",       Label,   "Progress:",          480, 2880,  852, 252, kPlain,                         6},
    Control{"Progressupdate", PathLabel, "",                1440, 2880, 4092, 372, kPlain,                         7},
    Control{"cmdHelp",        Button,  "&Help",              480,    0,  732, 372, kPlain,                         8},
    Control{"cmdAbout",       Button,  "&About",            4560,    0,  732, 396, kPlain,                         9},
    Control{"cmdEdit",        Button,  "&Edit Symbol File", 1920,    0, 1932, 396, kPlain,                        10},
    Control{"cmdSelect",      Button,  "Select",            4560, 2040,  732, 348, kPlain,                        11},
};

constexpr FormTable kForm{"frmVarnick", "Varnick", 5760, 4608, "MS Sans Serif", 9.6, kControls};

// Shows the wait cursor for as long as it lives.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Repainting the progress label for every record would slow a large merge
// down; a few times a second is enough to show that the run is working.
constexpr qint64 kRepaintIntervalMs = 50;

// While another merge into the folder runs, Update waits for its turn.
constexpr const char* kWaitingForAnotherMerge = "Waiting for another merge to finish...";
constexpr const char* kAnotherMergeRunning = "Another merge is running!";
constexpr std::chrono::milliseconds kLockPollInterval{100};

}  // namespace

QString TransitFileNameFor(const QDate& day) { return day.toString(QStringLiteral("MMddyyyy")) + ".txt"; }

QString ProgressTooltip(const std::string& notice, const std::string& detail) {
  const QString shownNotice = Shown(FromEngineText(notice));
  const QString shownDetail = Shown(FromEngineText(detail));
  if (notice.empty()) return shownDetail;
  if (detail.empty()) return shownNotice;
  return shownNotice + '\n' + shownDetail;
}

MainWindow::MainWindow(Environment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)) {
  const Form form = BuildForm(*this, kForm);
  SetFixedFrame(*this);
  updatefilenm_ = form.Get<QLineEdit>("Updatefilenm");
  progressupdate_ = form.Get<QLabel>("Progressupdate");
  auto button = [&form](const char* name) { return form.Get<QPushButton>(name); };

  connect(updatefilenm_, &QLineEdit::textChanged, this, &MainWindow::OnTextChange);
  connect(button("Update"), &QPushButton::clicked, this, &MainWindow::OnUpdate);
  connect(button("Close"), &QPushButton::clicked, this, &QWidget::close);
  connect(button("cmdSelect"), &QPushButton::clicked, this, &MainWindow::OnSelect);
  connect(button("cmdHelp"), &QPushButton::clicked, this, [this] { ShowDocument(Document::Help); });
  connect(button("cmdAbout"), &QPushButton::clicked, this, [this] { ShowDocument(Document::About); });
  connect(button("cmdEdit"), &QPushButton::clicked, this, &MainWindow::EditSymbolFile);
  button("Update")->setFocus();
}

MainWindow::~MainWindow() = default;

void MainWindow::Load() {
  CentreOnScreen(*this);
  show();
  chooser_ = std::make_unique<TransitFileChooser>(env_.drives, env_.startFolder, *this);
  updatefilenm_->setText(TransitFileNameFor(env_.today()));

  QString cause;
  if (!ProvisionDataFolder(env_.where, &cause)) {
    ShowOutcome(FromEngineText(kLastUpdNotFound), Shown(cause));
    return;
  }
  const Result<std::string> notice = RecoverInterruptedRun(EngineContext{env_.where});
  if (!notice) {
    ShowOutcome(FromEngineText(kUpdateFileNotFound), ProgressTooltip({}, notice.error().cause));
    return;
  }
  if (const Result<std::string> last = ReadLastUpdate(EngineContext{env_.where})) {
    ShowOutcome(FromEngineText(kLastUpdatePrefix) + FromEngineText(*last), ProgressTooltip(*notice, {}));
  } else {
    ShowOutcome(FromEngineText(kLastUpdNotFound), ProgressTooltip(*notice, last.error().cause));
  }
}

void MainWindow::SetTransitFile(const QString& path) { updatefilenm_->setText(path); }

void MainWindow::FocusTransitFile() {
  activateWindow();
  updatefilenm_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (chooser_) chooser_->hide();  // the program ends with this window
  closing_ = true;  // and a wait for another merge with it
  if (lockPause_) lockPause_->quit();
  event->accept();
}

void MainWindow::OnTextChange(const QString& text) {
  transitPath_ = text;
  dateStamp_ = DeriveDateStamp(ToEngineText(text));
}

void MainWindow::OnSelect() {
  chooser_->show();
  chooser_->raise();
  chooser_->activateWindow();
}

// The question is asked from the last-update file as it reads now; the
// merge checks again under its lock, and when another merge has changed the
// last merged file meanwhile it refuses, and the user is asked again.
void MainWindow::OnUpdate() {
  if (updating_) return;  // pressed again while this one waits for another merge
  updating_ = true;
  const struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{updating_};
  SequenceCheck check = CheckSequence(EngineContext{env_.where}, dateStamp_);
  for (;;) {
    const std::optional<UpdateOptions> options = AskMergeOrder(this, check, dateStamp_);
    if (!options) return;
    const MergeRun run = Merge(*options);
    const UpdateResult& result = run.result;
    if (result.outcome == Outcome::AlreadyMerged || result.outcome == Outcome::OlderThanLast) {
      // Another merge changed the last merged file meanwhile (perhaps while
      // this one waited for it): show it, and ask as things now stand.
      ShowOutcome(FromEngineText(kLastUpdatePrefix) + FromEngineText(result.lastMerged), {});
      check = {result.outcome == Outcome::AlreadyMerged ? Sequence::SameDay : Sequence::Older, result.lastMerged};
      continue;
    }
    if (run.lockHeld) {
      const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(env_.lockWaitBound).count();
      ShowOutcome(QString::fromLatin1(kAnotherMergeRunning),
                  ProgressTooltip(result.notice, result.cause) +
                      QStringLiteral("; waited %1 seconds for it to finish: press Update again later").arg(seconds));
      return;
    }
    QString tooltip = ProgressTooltip(result.notice, result.ok() ? result.summary : result.cause);
    if (result.ok() && !result.appendedFindings.empty()) {
      tooltip += '\n' + FromEngineText(FindingsBrief(result.appendedFindings));
    }
    ShowOutcome(FromEngineText(result.Message()), tooltip);
    return;
  }
}

// Another merge into the folder (the scheduled one, another window's) holds
// the lock: the run waits for its turn, with the window's events running,
// and goes on as usual once the lock is free; closing the window ends the
// wait. The run is given copies: the text box may change meanwhile.
MainWindow::MergeRun MainWindow::Merge(UpdateOptions options) {
  options.checkAppended = true;  // the progress line's tooltip tells what it found
  const WaitCursor waiting;
  progressupdate_->setToolTip({});
  LockWait wait;
  wait.bound = env_.lockWaitBound;
  wait.interval = kLockPollInterval;
  wait.pause = [this](std::chrono::milliseconds pause) { return PauseForLock(pause); };
  wait.waiting = [this] { progressupdate_->setText(QString::fromLatin1(kWaitingForAnotherMerge)); };
  LockWaitingFileSystem fs(RealFileSystem(), std::move(wait));
  const std::string transit = ExpandHomeFolder(ToEngineText(transitPath_), env_.where.driveC);
  const std::string dateStamp = dateStamp_;
  QElapsedTimer sinceRepaint;
  sinceRepaint.start();
  MergeRun run;
  run.result = RunUpdate(
      EngineContext{env_.where, fs}, transit, dateStamp,
      [&](std::string_view text) {
        progressupdate_->setText(Shown(FromEngineText(text)));
        if (sinceRepaint.elapsed() >= kRepaintIntervalMs) {
          progressupdate_->repaint();
          sinceRepaint.restart();
        }
      },
      options);
  run.lockHeld = !run.result.ok() && fs.gaveUp();
  return run;
}

// One pause of the wait for the lock: the window's events run meanwhile.
// False when the window was closed.
bool MainWindow::PauseForLock(std::chrono::milliseconds pause) {
  if (closing_) return false;
  QApplication::restoreOverrideCursor();  // the window can be used while it waits
  QEventLoop loop;
  lockPause_ = &loop;
  QTimer::singleShot(pause, &loop, &QEventLoop::quit);
  loop.exec();
  lockPause_ = nullptr;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  return !closing_;
}

// The launcher may fail after this window is gone. Without an application
// for RTF the window shows the document itself.
void MainWindow::ShowDocument(Document document) {
  env_.launcher.Start({OutsideProgram::WordProcessor, EnsureDocument(env_.where, document)},
                      [window = QPointer<MainWindow>(this), document](const QString&) {
                        if (window) ShowDocumentViewer(window, document);
                      });
}

void MainWindow::EditSymbolFile() {
  const QString document = EnsureSymbolFile(env_.where);
  env_.launcher.Start({OutsideProgram::TextEditor, document}, [window = QPointer<MainWindow>(this), document](const QString& said) {
    if (window) ShowError(window, NoTextEditorMessage(document), said);
  });
}

void MainWindow::ShowOutcome(const QString& text, const QString& tooltip) {
  progressupdate_->setText(Shown(text));
  progressupdate_->setToolTip(PlainToolTip(tooltip));
}

}  // namespace varnick::ui
