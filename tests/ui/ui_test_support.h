// Stand-ins for the world around the windows, and a hand that answers
// message boxes, for the window tests.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <vector>

#include "ui/drives.h"
#include "ui/launcher.h"

namespace varnick::ui::testing {

class FakeLauncher : public Launcher {
 public:
  void Start(const LaunchRequest& request, LaunchFailed failed) override {
    started.push_back(request);
    if (!works) failed(message);
  }
  std::vector<LaunchRequest> started;
  bool works = true;
  QString message;  // what a failing program says
};

class FakeDrives : public Drives {
 public:
  QStringList List() const override { return roots; }
  bool CanOpen(const QString& root) const override { return !withoutMedium.contains(root); }
  QStringList roots{QDir::toNativeSeparators(QDir::rootPath())};
  QSet<QString> withoutMedium;
};

struct SeenBox {
  QString title;
  QString text;
  QString detail;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QString family;  // of the font the box shows its text in
};

// Answers every modal message box that appears while it lives by pressing
// its OK button, and remembers what each said.
class MessageBoxAnswerer {
 public:
  MessageBoxAnswerer() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || box == answered_) return;
      answered_ = box;
      seen.push_back({box->windowTitle(), box->text(), box->detailedText(), box->icon(), box->standardButtons(),
                      QFontInfo(box->font()).family()});
      box->button(QMessageBox::Ok)->click();
    });
    timer_.start();
  }
  std::vector<SeenBox> seen;

 private:
  QTimer timer_;
  QPointer<QMessageBox> answered_;
};

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

inline QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace varnick::ui::testing
