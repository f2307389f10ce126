/*
 * Builds the check's report as one HTML string that needs nothing else. HistoryReportBuilder
 * gathers the findings during a check, and for each file with a finding on a line it keeps that
 * file's days. HistoryReportPage then writes, in order: the fixed head with its style sheet and
 * content policy, the summary, a table of the findings followed by advice on what to do (or just a
 * "nothing found" line), and one chart section per charted file. Text that comes from the findings
 * and file names passes through HtmlText, which escapes markup characters, control bytes and bytes
 * that are not UTF-8.
 */
#include "history_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "price_chart.h"
#include "varnick/engine.h"
#include "what_to_do.h"

namespace varnick {
namespace {

// Nothing from elsewhere: no script, font, image, frame or connection;
// only the page's own style sheet.
constexpr std::string_view kHead =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
    "base-uri 'none'; form-action 'none'\">\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n"
    "<title>Varnick history check</title>\n<style>\n"
    "body{font-family:sans-serif;margin:1.5em;color:#111;background:#fff}\n"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.5em}\n"
    "table{border-collapse:collapse;font-size:0.9em}\n"
    "th,td{border:1px solid #bbb;padding:0.2em 0.5em;text-align:left;vertical-align:top}\n"
    "th{background:#eee}td.line{text-align:right}\n"
    "tr.error td.severity{color:#b00;font-weight:bold}tr.warning td.severity{color:#a60}"
    "tr.note td.severity{color:#555}\n"
    "dt{margin-top:0.5em}dt.error code{color:#b00}dt.warning code{color:#a60}dd{margin-left:1.5em}\n"
    "pre.command{background:#f4f4f4;border:1px solid #ccc;padding:0.4em;white-space:pre-wrap}\n"
    "svg{display:block;margin:0.5em 0;border:1px solid #ddd}\n"
    "svg text{font-family:sans-serif;font-size:11px;fill:#333}\n"
    "svg .axis{stroke:#666;stroke-width:1;fill:none}svg .grid{stroke:#eee;stroke-width:1}\n"
    "svg .bar{stroke:#246;stroke-width:1.5;fill:none}svg .close{stroke:#246;stroke-width:1.2;fill:none}\n"
    "svg .off-scale path{fill:#d00}svg .off-scale text{fill:#d00;font-size:10px}\n"
    "svg .mark line{stroke:#d00;stroke-width:1;stroke-dasharray:3 2}"
    "svg .mark circle{fill:none;stroke:#d00;stroke-width:2}\n"
    "</style>\n</head>\n<body>\n<h1>Varnick history check</h1>\n";

// Only the cell text is escaped; cls goes into the attribute as is, and every call here passes a
// fixed word.
void AppendCell(std::string& page, std::string_view cls, std::string_view text) {
  page += "<td class=\"";
  page += cls;
  page += "\">";
  page += HtmlText(text);
  page += "</td>";
}

// Rows come in the order given; each row's class is the severity name, which the head's style
// sheet uses to colour the severity cell.
void AppendTable(std::string& page, std::span<const Finding> findings) {
  page += "<table>\n<thead><tr><th>File</th><th>Line</th><th>Date</th><th>Severity</th><th>Kind</th>"
          "<th>Detail</th></tr></thead>\n<tbody>\n";
  for (const Finding& finding : findings) {
    page += "<tr class=\"";
    page += SeverityName(finding.severity);
    page += "\">";
    AppendCell(page, "file", finding.file);
    AppendCell(page, "line", finding.line == 0 ? std::string() : std::to_string(finding.line));
    AppendCell(page, "date", finding.date);
    AppendCell(page, "severity", SeverityName(finding.severity));
    AppendCell(page, "kind", KindName(finding.kind));
    AppendCell(page, "detail", finding.detail);
    page += "</tr>\n";
  }
  page += "</tbody>\n</table>\n";
}

}  // namespace

// What the printable-text rule escapes is written as the terminal shows
// it (\xNN), except a byte that is not UTF-8, which the page shows as the
// Latin-1 character of its value.
std::string HtmlText(std::string_view text) {
  std::string out;
  // Escaping only ever lengthens the text, so the input size is a lower bound.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // The loop advances by whole pieces, so a multi-byte UTF-8 character is copied intact.
    const TextPiece piece = TextPieceAt(text, at);
    const std::string_view bytes = text.substr(at, piece.size);
    at += piece.size;
    // Holds one numeric entity for a single byte's value: a stray byte 0xE9, for example, becomes
    // &#xE9;, the Latin-1 é.
    char escaped[16];
    if (piece.kind == TextPiece::Kind::NotUtf8) {
      std::snprintf(escaped, sizeof escaped, "&#x%X;", piece.codePoint);
      out += escaped;
    } else if (piece.kind == TextPiece::Kind::Control) {
      // The \xNN form from PrintableText is appended without further escaping.
      out += PrintableText(bytes);
    } else if (bytes == "&") {
      out += "&amp;";
    } else if (bytes == "<") {
      out += "&lt;";
    } else if (bytes == ">") {
      out += "&gt;";
    } else if (bytes == "\"") {
      out += "&quot;";
    } else if (bytes == "'") {
      out += "&#39;";
    } else {
      out += bytes;
    }
  }
  return out;
}

void HistoryReportBuilder::AddFile(std::string_view name, std::string_view bytes, std::span<const Finding> findings) {
  // Every finding is kept, whether or not its file gets a chart.
  findings_.insert(findings_.end(), findings.begin(), findings.end());
  const bool onALine = std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.line != 0; });
  if (onALine) charts_.push_back({std::string(name), HistoryDaysOf(bytes)});
}

std::string HistoryReportPage(std::span<const Finding> findings, std::span<const ChartedFile> charts,
                              std::string_view summary, const ReportCommands& commands) {
  std::string page(kHead);
  page += "<p class=\"summary\">" + HtmlText(summary) + "</p>\n";
  // The table and the advice appear only when there are findings; charts are still written after
  // either branch.
  if (findings.empty()) {
    page += "<p>Nothing was found.</p>\n";
  } else {
    AppendTable(page, findings);
    AppendWhatToDo(page, findings, commands);
  }
  // Charts follow in the order their files were added, and each chart is handed every finding, not
  // only those of its own file.
  for (const ChartedFile& chart : charts) {
    page += "<section class=\"chart\">\n<h2>" + HtmlText(chart.file) + "</h2>\n";
    AppendPriceChart(page, chart, findings);
    page += "</section>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace varnick
