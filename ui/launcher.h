// Starting the outside programs that show the documents: the word processor
// for the help and about documents, the text editor for the symbol file.
#pragma once

#include <QString>
#include <functional>

namespace varnick::ui {

enum class OutsideProgram { WordProcessor, TextEditor };

struct LaunchRequest {
  OutsideProgram program;
  QString document;  // full path, as the system writes it

  bool operator==(const LaunchRequest&) const = default;
};

// The program's fixed Windows path (WordPad, Notepad) with its trailing
// blank, to which the document path is appended directly to make the
// command line.
QString ClassicProgramPath(OutsideProgram program);
QString ClassicCommandLine(const LaunchRequest& request);

// Told that the document could not be shown, with what the program that
// tried said about it (may be empty).
using LaunchFailed = std::function<void(const QString& message)>;

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the program without waiting for it. `failed` is called when
  // nothing could be started, or later, from the event loop, when the
  // program ends unsuccessfully.
  virtual void Start(const LaunchRequest& request, LaunchFailed failed) = 0;
};

// On Windows: that fixed command line when the program exists, otherwise
// the program the system associates with the document. Elsewhere: the
// desktop's opener (xdg-open) with the document, watched until it ends: it
// fails when no application on the desktop takes the document.
class SystemLauncher : public Launcher {
 public:
  explicit SystemLauncher(QString opener = QStringLiteral("xdg-open")) : opener_(std::move(opener)) {}
  void Start(const LaunchRequest& request, LaunchFailed failed) override;

 private:
  QString opener_;
};

}  // namespace varnick::ui
