// The question Update asks before merging a file of the day merged last, or
// an older one.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "transit_rows.h"
#include "ui/main_window.h"
#include "ui_test_support.h"
#include "varnick/file_system.h"

using namespace varnick::ui;
using namespace varnick::ui::testing;

namespace {

struct Asked {
  QString title;
  QString text;
  bool noIsDefault = false;
};

// Answers every modal question box that appears while it lives with
// `answer` (or the answers in turn, the last for any after them), and
// remembers what each asked. `whileAsking` runs while the first question
// is open, before it is answered.
class QuestionAnswerer {
 public:
  explicit QuestionAnswerer(QMessageBox::StandardButton answer)
      : QuestionAnswerer(std::vector<QMessageBox::StandardButton>{answer}) {}
  QuestionAnswerer(std::vector<QMessageBox::StandardButton> answers, std::function<void()> whileAsking = {}) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, answers, whileAsking] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || box == answered_) return;
      answered_ = box;
      asked.push_back({box->windowTitle(), box->text(), box->defaultButton() == box->button(QMessageBox::No)});
      if (asked.size() == 1 && whileAsking) whileAsking();
      box->button(answers[std::min(asked.size(), answers.size()) - 1])->click();
    });
    timer_.start();
  }
  std::vector<Asked> asked;

 private:
  QTimer timer_;
  QPointer<QMessageBox> answered_;
};

// Holds the merge lock of a Dorvane folder, as another merge running would.
class OtherMerge {
 public:
  explicit OtherMerge(const QString& dorvane) {
    auto& fs = varnick::RealFileSystem();
    if (fs.OpenFolder(dorvane.toStdString(), folder_) || fs.LockIn(folder_, lock_)) qFatal("cannot take the lock");
  }
  ~OtherMerge() {
    End();
    varnick::RealFileSystem().Close(folder_);
  }
  void End() {
    if (lock_ != varnick::kNoFile) varnick::RealFileSystem().Close(std::exchange(lock_, varnick::kNoFile));
  }

 private:
  varnick::FileHandle folder_ = varnick::kNoFile;
  varnick::FileHandle lock_ = varnick::kNoFile;
};

const QByteArray kZbRow = QByteArray::fromStdString(
    varnick::testing::TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211"));

}  // namespace

class MergeOrderPromptTest : public QObject {
  Q_OBJECT

 private:
  QString Home(const QString& relative) const { return home_->filePath(relative); }

  // Presses Update on `transit` with the given answer ready; returns what
  // was asked.
  std::vector<Asked> Update(const QString& transit, QMessageBox::StandardButton answer) {
    window_->SetTransitFile(Home(transit));
    QuestionAnswerer answerer(answer);
    QTest::mouseClick(window_->findChild<QPushButton*>("Update"), Qt::LeftButton);
    return answerer.asked;
  }
  QString Progress() const { return window_->findChild<QLabel*>("Progressupdate")->text(); }

  std::unique_ptr<QTemporaryDir> home_;
  FakeLauncher launcher_;
  FakeDrives drives_;
  std::unique_ptr<MainWindow> window_;

 private slots:
  void init() {
    home_ = std::make_unique<QTemporaryDir>();
    WriteBytes(Home("Dorvane/DVSYMBOL.TXT"), "ZB\r\n");
    WriteBytes(Home("Dorvane/Datafile/ZB.txt"), "history\r\n");
    for (const char* day : {"08182000.txt", "08212000.txt", "08222000.txt"}) WriteBytes(Home(day), kZbRow);
    OpenWindow(std::chrono::seconds(60));
  }
  // A window that waits up to `lockWait` for another merge.
  void OpenWindow(std::chrono::milliseconds lockWait) {
    window_ = std::make_unique<MainWindow>(Environment{
        .where = {home_->path().toStdString()},
        .today = [] { return QDate(2000, 8, 22); },
        .launcher = launcher_,
        .drives = drives_,
        .startFolder = home_->path(),
        .lockWaitBound = lockWait,
    });
  }
  void cleanup() { window_.reset(); }

  void asksBeforeMergingTheSameDayOrAnOlderOne_data() {
    QTest::addColumn<QString>("transit");
    QTest::addColumn<QString>("question");
    QTest::newRow("same day") << "08212000.txt"
                              << "08212000.txt was merged last. Merge it again? Its lines would be added a "
                                 "second time.";
    QTest::newRow("older") << "08182000.txt"
                           << "08212000.txt was merged last. 08182000.txt is older: merge it anyway? Its lines "
                              "would come after the newer ones.";
  }
  void asksBeforeMergingTheSameDayOrAnOlderOne() {
    QFETCH(QString, transit);
    QFETCH(QString, question);
    WriteBytes(Home("Dorvane/lastupd.txt"), "08212000.txt\r\n");
    window_->Load();
    const QString shown = Progress();

    const std::vector<Asked> no = Update(transit, QMessageBox::No);
    QCOMPARE(no.size(), 1u);
    QCOMPARE(no[0].title, QStringLiteral("Varnick"));
    QCOMPARE(no[0].text, question);
    QVERIFY(no[0].noIsDefault);
    QCOMPARE(Progress(), shown);
    QCOMPARE(ReadBytes(Home("Dorvane/Datafile/ZB.txt")), QByteArray("history\r\n"));
    QCOMPARE(ReadBytes(Home("Dorvane/lastupd.txt")), QByteArray("08212000.txt\r\n"));

    QCOMPARE(Update(transit, QMessageBox::Yes).size(), 1u);
    QCOMPARE(Progress(), QStringLiteral("Update completed"));
    QCOMPARE(ReadBytes(Home("Dorvane/Datafile/ZB.txt")).count("\r\n"), 2);
    QCOMPARE(ReadBytes(Home("Dorvane/lastupd.txt")), (transit + "\r\n").toLatin1());
  }

  // Another merge (a scheduled one, say) takes the next day while the
  // question is open: the Yes was given for another last merge, so the
  // merge refuses it and the question is asked again as things now stand.
  void asksAgainWhenAnotherMergeChangedTheLastOneMeanwhile() {
    WriteBytes(Home("Dorvane/lastupd.txt"), "08212000.txt\r\n");
    window_->Load();
    window_->SetTransitFile(Home("08212000.txt"));
    const varnick::Locations where{home_->path().toStdString()};
    const std::string other = Home("08222000.txt").toStdString();
    QuestionAnswerer answerer({QMessageBox::Yes, QMessageBox::No}, [&] {
      QVERIFY(varnick::RunUpdate(varnick::EngineContext{where}, other, "08222000", nullptr).ok());
    });
    QTest::mouseClick(window_->findChild<QPushButton*>("Update"), Qt::LeftButton);
    QCOMPARE(answerer.asked.size(), 2u);
    QCOMPARE(answerer.asked[1].text, QStringLiteral("08222000.txt was merged last. 08212000.txt is older: merge it "
                                                     "anyway? Its lines would come after the newer ones."));
    QCOMPARE(ReadBytes(Home("Dorvane/Datafile/ZB.txt")).count("\r\n"), 2);  // the other merge only
    QCOMPARE(ReadBytes(Home("Dorvane/lastupd.txt")), QByteArray("08222000.txt\r\n"));
  }

  void asksNothingForANewerDayOrWithoutALastUpdate_data() {
    QTest::addColumn<QByteArray>("lastUpdate");  // empty: no last-update file
    QTest::newRow("newer day") << QByteArray("08212000.txt\r\n");
    QTest::newRow("no last update") << QByteArray();
    QTest::newRow("last update not a day") << QByteArray("0821.txt\r\n");
  }
  void asksNothingForANewerDayOrWithoutALastUpdate() {
    QFETCH(QByteArray, lastUpdate);
    if (!lastUpdate.isEmpty()) WriteBytes(Home("Dorvane/lastupd.txt"), lastUpdate);
    window_->Load();
    QCOMPARE(Update("08222000.txt", QMessageBox::No).size(), 0u);
    QCOMPARE(Progress(), QStringLiteral("Update completed"));
  }

  // Update pressed while another merge runs (the scheduled one, say) waits
  // for it, saying so, and then goes on as usual: here the other merge took
  // the same day, so the day check asks before merging it again.
  void updateWaitsForAnotherMergeAndThenAsksAsUsual() {
    WriteBytes(Home("Dorvane/lastupd.txt"), "08212000.txt\r\n");
    window_->Load();
    window_->SetTransitFile(Home("08222000.txt"));
    auto other = std::make_unique<OtherMerge>(Home("Dorvane"));
    QString whileWaiting;
    QTimer::singleShot(300, [&] {
      whileWaiting = Progress();
      other.reset();  // the other merge takes the same day and ends
      const varnick::Locations where{home_->path().toStdString()};
      QVERIFY(varnick::RunUpdate(varnick::EngineContext{where}, Home("08222000.txt").toStdString(), "08222000",
                                 nullptr)
                  .ok());
    });
    QuestionAnswerer answerer(QMessageBox::No);
    QTest::mouseClick(window_->findChild<QPushButton*>("Update"), Qt::LeftButton);
    QCOMPARE(whileWaiting, QStringLiteral("Waiting for another merge to finish..."));
    QCOMPARE(answerer.asked.size(), 1u);
    QCOMPARE(answerer.asked[0].text, QStringLiteral("08222000.txt was merged last. Merge it again? Its lines would "
                                                     "be added a second time."));
    QCOMPARE(Progress(), QStringLiteral("Last update file - 08222000.txt"));
    QCOMPARE(ReadBytes(Home("Dorvane/Datafile/ZB.txt")).count("\r\n"), 2);  // merged once, by the other
  }

  void updateWaitsForAnotherMergeAndThenMerges() {
    WriteBytes(Home("Dorvane/lastupd.txt"), "08212000.txt\r\n");
    window_->Load();
    window_->SetTransitFile(Home("08222000.txt"));
    auto other = std::make_unique<OtherMerge>(Home("Dorvane"));
    QTimer::singleShot(300, [&] { other.reset(); });
    QCOMPARE(Update("08222000.txt", QMessageBox::No).size(), 0u);
    QCOMPARE(Progress(), QStringLiteral("Update completed"));
    QCOMPARE(ReadBytes(Home("Dorvane/lastupd.txt")), QByteArray("08222000.txt\r\n"));
  }

  // Only once the wait's bound has passed does Update give up, saying why.
  void updateGivesUpWhenAnotherMergeOutlastsTheWait() {
    OpenWindow(std::chrono::milliseconds(300));
    window_->Load();
    OtherMerge other(Home("Dorvane"));
    QCOMPARE(Update("08222000.txt", QMessageBox::No).size(), 0u);
    QCOMPARE(Progress(), QStringLiteral("Another merge is running!"));
    const QString tooltip = window_->findChild<QLabel*>("Progressupdate")->toolTip();
    QVERIFY2(tooltip.contains(QStringLiteral(" is running; waited ")), qPrintable(tooltip));
    QCOMPARE(ReadBytes(Home("Dorvane/Datafile/ZB.txt")), QByteArray("history\r\n"));
  }

  // The wait keeps the window alive: closing it ends the wait at once.
  void closingTheWindowEndsTheWait() {
    window_->Load();
    OtherMerge other(Home("Dorvane"));
    QTimer::singleShot(200, window_.get(), [this] { window_->close(); });
    QElapsedTimer waited;
    waited.start();
    Update("08222000.txt", QMessageBox::No);
    QVERIFY2(waited.elapsed() < 20000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(ReadBytes(Home("Dorvane/Datafile/ZB.txt")), QByteArray("history\r\n"));
    QVERIFY(!window_->isVisible());
  }
};

QTEST_MAIN(MergeOrderPromptTest)
#include "merge_order_prompt_test.moc"
