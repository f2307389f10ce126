/*
 * Builds the report page's "What to do" section. For each kind of finding present it gives a
 * count, what the kind means and how to mend it. When some kind is one that --repair mends, two
 * command lines follow, ready to copy: a dry run and the real repair. kAdvice has one entry for
 * each FindingKind, and its size is checked at compile time. CommandLine quotes the root, the
 * transit folder and the symbols with ShellWord, so a copied line reaches the program exactly as
 * shown.
 */
#include "what_to_do.h"

#include <array>
#include <map>
#include <string_view>

#include "shell_word.h"

namespace varnick {
namespace {

// otherwise is shown only for a kind RepairMends says --repair does not mend.
struct Advice {
  FindingKind kind;
  std::string_view meaning;
  std::string_view otherwise;  // what to do when --repair does not mend it
};

constexpr std::string_view kByHand = "Correct the line by hand in a text editor, from the day's quotes.";

constexpr std::array kAdvice = {
    Advice{FindingKind::NotARecord,
           "The line is no record: not seven fields (date, open, high, low, close, volume, open interest), or a "
           "date or a number that can't be read.",
           kByHand},
    Advice{FindingKind::BlankLine, "An empty line between the records.", {}},
    Advice{FindingKind::NoFinalLineEnd,
           "The last line has no line end; the next merge adds one before its lines.", {}},
    Advice{FindingKind::OutOfOrder,
           "A day dated earlier than the line before it: lines were merged or pasted out of date order.", {}},
    Advice{FindingKind::DuplicateDay,
           "A day's lines repeat: the day was merged twice.", {}},
    Advice{FindingKind::HighBelowLow, "The day's high is below its low: a bad print or a typing slip.",
           kByHand},
    Advice{FindingKind::ZeroPrice, "A price of zero: a value missing from the day's quote.", kByHand},
    Advice{FindingKind::NegativeVolume, "A negative volume.", kByHand},
    Advice{FindingKind::NegativeOpenInterest, "A negative open interest.", kByHand},
    Advice{FindingKind::AfterLastMerged,
           "A day dated after the last merged transit file: typed in by hand, or the last-update file was set "
           "back.",
           "Check lastupd.txt and the line; the next merges would put older days after it."},
    Advice{FindingKind::MissedDay,
           "The day's transit file has rows for the symbol, but the history has no line of that day: the day was "
           "never merged.",
           {}},
    Advice{FindingKind::DiffersFromTransit,
           "The line differs from what the day's transit file converts to: edited by hand, or merged from "
           "another file.",
           kByHand},
    Advice{FindingKind::Unreadable,
           "The history file can't be read (a FIFO, a device, a link that leads out of Datafile, a file over "
           "64 MiB).",
           "Put a plain file in its place."},
    Advice{FindingKind::CheckStopped,
           "So many findings in one file that the rest of it was not looked at.",
           "Mend the first ones and check again."},
    Advice{FindingKind::OutsideRange,
           "The open or close lies outside the day's low..high; a settlement price can do that.",
           "Compare the day with its quotes; mend it by hand only if it is wrong."},
    Advice{FindingKind::NegativePrice,
           "A negative price; some spreads trade below zero, otherwise it is a bad print.",
           "Compare the day with its quotes; mend it by hand only if it is wrong."},
    Advice{FindingKind::Jump,
           "The close is ten or a hundred times off for one day: most likely a slipped decimal point.",
           kByHand},
    Advice{FindingKind::NoHistory,
           "A symbol of the symbol file has no history file yet; its first merged row makes one.",
           "Nothing, unless the symbol is misspelt in the symbol file."},
    Advice{FindingKind::NotListed,
           "A history file whose symbol is not in the symbol file: it is no longer merged.",
           "Add the symbol to the symbol file to follow it again."},
};
// Checks only the table's size against the number of kinds up to NotListed, not that each kind
// appears exactly once.
static_assert(kAdvice.size() == static_cast<std::size_t>(FindingKind::NotListed) + 1);

const Advice& AdviceFor(FindingKind kind) {
  for (const Advice& advice : kAdvice) {
    if (advice.kind == kind) return advice;
  }
  // A kind missing from the table gets the first entry's advice, so the page still has text for
  // it.
  return kAdvice.front();
}

// varnick-merge with the options that name this folder, and what follows.
// Put together by appending: GCC's -Wrestrict misreads a literal added to
// a string in an optimised build.
std::string CommandLine(const ReportCommands& commands, std::string_view options) {
  // The root is always named, so the copied line works on the same folder as this report, whatever
  // the default root is.
  std::string line = "varnick-merge --root ";
  line += ShellWord(commands.root);
  line += ' ';
  line += options;
  if (!commands.transitFolder.empty()) {
    line += " --transit ";
    line += ShellWord(commands.transitFolder);
  }
  for (const std::string& symbol : commands.symbols) {
    line += ' ';
    line += ShellWord(symbol);
  }
  return line;
}

}  // namespace

void AppendWhatToDo(std::string& page, std::span<const Finding> findings, const ReportCommands& commands) {
  // The map keeps each kind once, with its count, in the order of the enum.
  std::map<FindingKind, std::size_t> counts;
  for (const Finding& finding : findings) ++counts[finding.kind];
  // With no findings there is no section at all.
  if (counts.empty()) return;
  page += "<section class=\"todo\">\n<h2>What to do</h2>\n<dl>\n";
  bool anyRepaired = false;
  for (const auto& [kind, count] : counts) {
    const Advice& advice = AdviceFor(kind);
    const bool repaired = RepairMends(kind);
    anyRepaired = anyRepaired || repaired;
    page += "<dt class=\"";
    page += SeverityName(SeverityOf(kind));
    page += "\"><code>";
    page += KindName(kind);
    page += "</code> (";
    page += std::to_string(count);
    page += ")</dt>\n<dd>";
    page += advice.meaning;
    page += ' ';
    if (repaired) {
      page += "<strong>--repair mends it.</strong>";
    } else {
      page += "Not mended by --repair: ";
      page += advice.otherwise;
    }
    page += "</dd>\n";
  }
  page += "</dl>\n";
  // The commands need a root; with an empty root the section ends without them.
  if (anyRepaired && !commands.root.empty()) {
    page += "<p>First see what the repair would change, then make the changes (all of them or none; "
            "<code>varnick-merge --undo</code> takes them back):</p>\n<pre class=\"command\">";
    // HtmlText escapes the shell quoting for the page, and the pre block shows it as is, so a copy
    // gives back the exact command.
    page += HtmlText(CommandLine(commands, "--repair --dry-run"));
    page += "</pre>\n<pre class=\"command\">";
    page += HtmlText(CommandLine(commands, "--repair"));
    page += "</pre>\n";
  }
  page += "</section>\n";
}

}  // namespace varnick
