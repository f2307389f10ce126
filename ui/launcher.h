// Starting the outside programs that show the documents: the word processor
// for the help and about documents, the text editor for the symbol file.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <functional>

namespace varnick::ui {

enum class OutsideProgram { WordProcessor, TextEditor };

struct LaunchRequest {
  OutsideProgram program;
  QString document;  // full path, as the system writes it

  bool operator==(const LaunchRequest&) const = default;
};

// The Windows command line: the program at its fixed short path (WordPad,
// Notepad), one blank, and the document's path as it is, unquoted.
struct ClassicCommand {
  QString program;
  QString arguments;
};
ClassicCommand ClassicCommandFor(const LaunchRequest& request);

// Told that nothing could show the document, with what a program that
// tried said about it (may be empty).
using LaunchFailed = std::function<void(const QString& said)>;

// What the user is told when no text editor could open the symbol file.
QString NoTextEditorMessage(const QString& document);

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the program without waiting for it. `failed` is called when
  // nothing could be started, or later, from the event loop, when what was
  // tried ends unsuccessfully.
  virtual void Start(const LaunchRequest& request, LaunchFailed failed) = 0;
};

// On Windows: the classic command line when the program exists, otherwise
// the program the system associates with the document.
//
// Elsewhere, the first of these that takes the document: the applications
// the desktop associates with its kind (plain text; RTF itself, not a kind
// it descends from), started from their desktop entries; for text only,
// the desktop's opener (`opener`, watched until it ends), then $VISUAL or
// $EDITOR in a terminal. An RTF document never goes to a web browser nor
// to the opener, which without an application for RTF hands it to the
// browser (that shows an empty page and saves the file away): the window
// then shows the document itself. Programs, folders and the user's choices
// are looked up in `environment`, which the programs started also get.
// Nothing goes through a shell.
class SystemLauncher : public Launcher {
 public:
  explicit SystemLauncher(QString opener = QStringLiteral("xdg-open"),
                          QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
      : opener_(std::move(opener)), environment_(std::move(environment)) {}
  void Start(const LaunchRequest& request, LaunchFailed failed) override;

 private:
  QString opener_;
  QProcessEnvironment environment_;
};

}  // namespace varnick::ui
