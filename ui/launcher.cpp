/*
 * Starts an outside program to show a document. On Windows it runs the fixed classic command when
 * that program exists, and otherwise uses the system's association. Elsewhere, AttemptsFor builds
 * an ordered list of commands from the desktop entries, the desktop opener and the user's editor,
 * and TryFrom starts them in turn. An unwatched attempt counts as taken once it starts; after a
 * watched one, the next attempt is tried only when it fails to start or ends unsuccessfully. The
 * failure callback runs once the list is used up.
 */
#include "ui/launcher.h"

#include <QProcess>

#include "varnick/engine.h"

#ifdef Q_OS_WIN
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#else
#include <memory>
#include <vector>

#include "ui/mime_applications.h"
#include "ui/program_search.h"
#endif

namespace varnick::ui {

ClassicCommand ClassicCommandFor(const LaunchRequest& request) {
  switch (request.program) {
    case OutsideProgram::WordProcessor: return {QStringLiteral("C:\\Progra~1\\Access~1\\WordPad.exe"), request.document};
    case OutsideProgram::TextEditor: return {QStringLiteral("C:\\Windows\\NotePad.exe"), request.document};
  }
  // A value outside the enum gives an empty command; on Windows that path doesn't exist, so the
  // system association is used.
  return {};
}

QString NoTextEditorMessage(const QString& document) {
#ifdef Q_OS_WIN
  const QString examples = QStringLiteral("Notepad");
#else
  const QString examples = QStringLiteral("mousepad or gedit");
#endif
  return QStringLiteral("No text editor is set up for plain text files. The symbol file is at %1; "
                        "install a text editor, for example %2, and press Edit Symbol File again.")
      .arg(document, examples);
}

#ifdef Q_OS_WIN
void SystemLauncher::Start(const LaunchRequest& request, LaunchFailed failed) {
  const ClassicCommand command = ClassicCommandFor(request);
  bool started = false;
  if (QFileInfo::exists(command.program)) {
    QProcess process;
    process.setProgram(command.program);
    process.setNativeArguments(command.arguments);  // appended unquoted, as the command line has it
    started = process.startDetached();
  } else {
    started = QDesktopServices::openUrl(QUrl::fromLocalFile(request.document));
  }
  // The failure carries no message, because neither way of starting reports what a program said.
  if (!started) failed({});
}
#else
namespace {

// One way to show the document: a program with its arguments, either left
// to run on its own or, for an opener that hands the document on and ends,
// watched until it ends to learn whether it found anything.
struct Attempt {
  QStringList command;
  bool watched = false;
};
using Attempts = std::vector<Attempt>;

QStringList MimeTypesOf(OutsideProgram program) {
  switch (program) {
    // Both names the RTF kind goes by are looked up, each in turn.
    case OutsideProgram::WordProcessor: return {QStringLiteral("application/rtf"), QStringLiteral("text/rtf")};
    case OutsideProgram::TextEditor: return {QStringLiteral("text/plain")};
  }
  return {};
}

// `command` with its program found on the environment's PATH; nothing when
// there is no such program.
std::optional<QStringList> Found(QStringList command, const QProcessEnvironment& environment) {
  if (command.isEmpty()) return std::nullopt;
  command.first() = FindProgram(command.first(), environment);
  // FindProgram gives an empty string for a name it can't find, which drops the attempt.
  if (command.first().isEmpty()) return std::nullopt;
  return command;
}

// Terminals that run the command given as the arguments after an option.
struct Terminal {
  const char* program;
  const char* commandOption;
};
constexpr Terminal kTerminals[] = {
    {"x-terminal-emulator", "-e"}, {"xterm", "-e"},         {"uxterm", "-e"},          {"urxvt", "-e"},
    {"lxterminal", "-e"},          {"konsole", "-e"},       {"alacritty", "-e"},       {"xfce4-terminal", "-x"},
    {"mate-terminal", "-x"},       {"terminator", "-x"},    {"gnome-terminal", "--"},  {"kitty", "--"},
    {"foot", "--"},
};

// `command` run in the first terminal found; nothing when there is none.
std::optional<QStringList> InTerminal(const QStringList& command, const QProcessEnvironment& environment) {
  for (const Terminal& terminal : kTerminals) {
    const QString found = FindProgram(QLatin1String(terminal.program), environment);
    // The first terminal found in table order wins; with xterm first, {vi, f.txt} becomes {xterm's
    // path, -e, vi, f.txt}.
    if (!found.isEmpty()) return QStringList{found, QLatin1String(terminal.commandOption)} + command;
  }
  return std::nullopt;
}

void AddDesktopApplications(Attempts& attempts, const LaunchRequest& request, const QProcessEnvironment& environment) {
  for (const QString& type : MimeTypesOf(request.program)) {
    for (const DesktopEntry& entry : ApplicationsFor(type, environment)) {
      // Web browsers are passed over only for RTF; for plain text they stay candidates.
      if (request.program == OutsideProgram::WordProcessor && entry.webBrowser) continue;
      const std::optional<QStringList> arguments = ExecArguments(entry, request.document);
      // An entry whose Exec line can't be turned into arguments is skipped.
      if (!arguments) continue;
      std::optional<QStringList> command = Found(*arguments, environment);
      // An entry that needs a terminal is dropped when no terminal is installed.
      if (command && entry.terminal) command = InTerminal(*command, environment);
      if (command) attempts.push_back({*command, false});
    }
  }
}

void AddTerminalEditor(Attempts& attempts, const LaunchRequest& request, const QProcessEnvironment& environment) {
  QString editor = environment.value(QStringLiteral("VISUAL"));
  // VISUAL wins unless it is blank; when EDITOR is empty too, splitCommand gives an empty list,
  // Found rejects it and nothing is added.
  if (editor.trimmed().isEmpty()) editor = environment.value(QStringLiteral("EDITOR"));
  const std::optional<QStringList> editorCommand = Found(QProcess::splitCommand(editor), environment);
  if (!editorCommand) return;
  // This attempt stays unwatched, so it counts as taken once the terminal starts.
  if (auto command = InTerminal(*editorCommand + QStringList{request.document}, environment)) attempts.push_back({*command});
}

Attempts AttemptsFor(const LaunchRequest& request, const QString& opener, const QProcessEnvironment& environment) {
  Attempts attempts;
  AddDesktopApplications(attempts, request, environment);
  // Only plain text gets the opener and the editor fallbacks; an RTF request ends with the desktop
  // applications.
  if (request.program != OutsideProgram::TextEditor) return attempts;
  // The opener hands the document on and ends, so it is watched: its exit status tells whether it
  // found a program.
  if (auto command = Found({opener, request.document}, environment)) attempts.push_back({*command, true});
  AddTerminalEditor(attempts, request, environment);
  return attempts;
}

void Prepare(QProcess& process, const QStringList& command, const QProcessEnvironment& environment) {
  process.setProgram(command.first());
  process.setArguments(command.mid(1));
  process.setProcessEnvironment(environment);
  process.setStandardOutputFile(QProcess::nullDevice());
  // The modifier runs in the child before the program is executed, for both detached and watched
  // starts.
  process.setChildProcessModifier(RestoreWriteSignals);
}

struct Run {
  Attempts attempts;
  QProcessEnvironment environment;
  LaunchFailed failed;
};

// Tries the attempts from `next` on until one takes the document.
void TryFrom(std::shared_ptr<const Run> run, size_t next) {
  // The Run is shared so that a watched opener's callbacks keep the attempts and the failure
  // callback alive after Start has returned.
  for (; next < run->attempts.size(); ++next) {
    const Attempt& attempt = run->attempts[next];
    if (!attempt.watched) {
      QProcess process;
      Prepare(process, attempt.command, run->environment);
      // A detached start counts as success; a later failure of that program is never seen.
      if (process.startDetached()) return;
      continue;
    }
    // Not a child of anything: an opener still running when the program
    // ends is left to run, not killed.
    auto* opener = new QProcess;
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, run, next](QProcess::ProcessError error) {
      // Other errors, such as a crash, are followed by finished, which decides; moving on here as
      // well would try the next attempt twice.
      if (error != QProcess::FailedToStart) return;  // finished reports the rest
      opener->deleteLater();
      TryFrom(run, next + 1);
    });
    QObject::connect(opener, &QProcess::finished, opener, [opener, run, next](int code, QProcess::ExitStatus status) {
      opener->deleteLater();
      // Exit code 0 after a normal exit means the opener took the document, and the chain stops
      // there.
      if (status != QProcess::NormalExit || code != 0) TryFrom(run, next + 1);
    });
    Prepare(*opener, attempt.command, run->environment);
    opener->start();
    // The rest of the list waits for the opener's signals.
    return;
  }
  // Reached when every attempt has been used up, including when the list was empty.
  run->failed({});
}

}  // namespace

void SystemLauncher::Start(const LaunchRequest& request, LaunchFailed failed) {
  // Each call gets its own Run, so overlapping requests don't share their progress through the
  // list.
  TryFrom(std::make_shared<const Run>(Run{AttemptsFor(request, opener_, environment_), environment_, std::move(failed)}), 0);
}
#endif

}  // namespace varnick::ui
