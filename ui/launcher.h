// Starting the outside programs that show the documents: the word processor
// for the help and about documents, the text editor for the symbol file.
#pragma once

#include <QString>

namespace varnick::ui {

enum class OutsideProgram { WordProcessor, TextEditor };

struct LaunchRequest {
  OutsideProgram program;
  QString document;  // full path, as the system writes it

  bool operator==(const LaunchRequest&) const = default;
};

// The program's classic path with its trailing blank, to which the document
// path is appended directly to make the command line.
QString ClassicProgramPath(OutsideProgram program);
QString ClassicCommandLine(const LaunchRequest& request);

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the program without waiting for it; false when nothing could be
  // started.
  virtual bool Start(const LaunchRequest& request) = 0;
};

// On Windows: the classic command line when that program exists, otherwise
// the program the system associates with the document. Elsewhere: the
// desktop's default application for the document (xdg-open).
class SystemLauncher : public Launcher {
 public:
  bool Start(const LaunchRequest& request) override;
};

}  // namespace varnick::ui
