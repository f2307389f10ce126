// The history checker's findings as text: one line each for a terminal (the
// form compilers use) or for a program (JSON), and the closing summary.

#include "thousands.h"
#include "varnick/engine.h"
#include "varnick/history_check.h"

namespace varnick {
namespace {

// Text as a JSON string: what the printable-text rule escapes is written as
// JSON escapes (a control character as its code point, a byte that is not
// UTF-8 as the Latin-1 character of its value), so that the output is UTF-8
// that no terminal reads a control from.
void AppendJsonString(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const TextPiece piece = TextPieceAt(text, at);
    if (piece.kind == TextPiece::Kind::Shown) {
      if (text[at] == '"' || text[at] == '\\') out += '\\';
      out.append(text, at, piece.size);
    } else {
      switch (piece.codePoint) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out += kHex[piece.codePoint >> 4];
          out += kHex[piece.codePoint & 0xF];
      }
    }
    at += piece.size;
  }
  out += '"';
}

std::string Counted(std::size_t count, std::string_view what) {
  return WithThousands(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

}  // namespace

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Note: return "note";
  }
  return "error";
}

std::string FindingText(const Finding& finding) {
  std::string text = PrintableText(finding.file);
  if (finding.line != 0) {
    text += ':';
    text += std::to_string(finding.line);
  }
  text += ": ";
  text += SeverityName(finding.severity);
  text += ": ";
  text += KindName(finding.kind);
  text += ": ";
  text += PrintableText(finding.detail);
  return text;
}

std::string FindingJson(const Finding& finding) {
  std::string json = "{\"file\":";
  AppendJsonString(json, finding.file);
  json += ",\"line\":";
  json += std::to_string(finding.line);
  json += ",\"date\":";
  AppendJsonString(json, finding.date);
  json += ",\"severity\":";
  AppendJsonString(json, SeverityName(finding.severity));
  json += ",\"kind\":";
  AppendJsonString(json, KindName(finding.kind));
  json += ",\"detail\":";
  AppendJsonString(json, finding.detail);
  json += '}';
  return json;
}

void CheckTotals::Count(std::span<const Finding> findings) {
  for (const Finding& finding : findings) {
    switch (finding.severity) {
      case Severity::Error: ++errors; break;
      case Severity::Warning: ++warnings; break;
      case Severity::Note: ++notes; break;
    }
  }
}

void CheckTotals::Count(const HistoryCheck& check) {
  ++files;
  lines += check.lines;
  Count(check.findings);
}

std::string SummaryText(const CheckTotals& totals) {
  std::string text = "checked " + Counted(totals.files, "file") + ", " + Counted(totals.lines, "line") + ": " +
                     Counted(totals.errors, "error") + ", " + Counted(totals.warnings, "warning");
  if (totals.notes != 0) {
    text += ", ";
    text += Counted(totals.notes, "note");
  }
  return text;
}

}  // namespace varnick
