// The window the program opens at start (the form frmVarnick). It proposes
// today's transit file, shows which file was merged last, runs the update and
// opens the documents in outside programs.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "ui/environment.h"
#include "ui/transit_file_target.h"

class QEventLoop;
class QLabel;
class QLineEdit;

namespace varnick::ui {

class TransitFileChooser;
enum class Document;
enum class OutsideProgram;

class MainWindow : public QWidget, public TransitFileTarget {
  Q_OBJECT
 public:
  explicit MainWindow(Environment environment, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Shows the window, loads the chooser hidden, proposes today's file and
  // shows the last update.
  void Load();

  QString TransitPath() const { return transitPath_; }
  const std::string& DateStamp() const { return dateStamp_; }
  TransitFileChooser* Chooser() const { return chooser_.get(); }

  void SetTransitFile(const QString& path) override;
  void FocusTransitFile() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnTextChange(const QString& text);
  void OnSelect();
  void OnUpdate();
  // The run, and whether it gave up because another merge held the lock
  // for longer than the wait.
  struct MergeRun {
    UpdateResult result;
    bool lockHeld = false;
  };
  MergeRun Merge(UpdateOptions options);
  bool PauseForLock(std::chrono::milliseconds pause);
  void ShowDocument(Document document);
  void EditSymbolFile();
  void ShowOutcome(const QString& text, const QString& tooltip);

  Environment env_;
  QLineEdit* updatefilenm_ = nullptr;
  QLabel* progressupdate_ = nullptr;
  std::unique_ptr<TransitFileChooser> chooser_;
  QString transitPath_;
  std::string dateStamp_;
  bool updating_ = false;               // Update's run (and its questions) under way
  bool closing_ = false;                // the window was closed: a wait for the lock ends
  QEventLoop* lockPause_ = nullptr;     // the events run while waiting for the lock
};

// Today's proposed transit file name: mmddyyyy.txt.
QString TransitFileNameFor(const QDate& day);

// The progress label's tooltip: the engine's word on the outcome (a run's
// summary or cause), after a notice of a rolled-back merge, when there is
// one, on a line of its own.
QString ProgressTooltip(const std::string& notice, const std::string& detail);

}  // namespace varnick::ui
