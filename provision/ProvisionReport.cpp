/*
 * Turns the results of a run into text: JSON for scripts and a table with a closing count for
 * people. Both get their seconds from SecondsText; the JSON passes its strings through JsonString,
 * while the table reduces each printer's steps to one detail with Outcome. The functions only read
 * the report and keep nothing between calls.
 */
#include "provision/ProvisionReport.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "provision/TextColumns.h"

namespace quillon::provision {

// The first failed step wins, given as its name, a colon and its message. If all went through, the
// last step's message stands for the run.
std::string Outcome(const std::vector<StepResult>& steps) {
  for (const auto& s : steps)
    if (!s.ok) return s.step + ": " + s.message;
  return steps.empty() ? std::string() : steps.back().message;
}

// Always with a decimal point: a report read by a script must not follow the user's locale.
std::string SecondsText(double s) {
  char text[32];
  // One decimal in fixed notation, so 12.34 becomes "12.3". to_chars writes no terminating zero,
  // which is why the string is cut at end.ptr.
  const auto end = std::to_chars(text, text + sizeof text, s, std::chars_format::fixed, 1);
  return std::string(text, end.ptr);
}

// A report without printers counts as ok, since all_of is true for an empty range.
bool ProvisionReport::Ok() const {
  return std::all_of(printers.begin(), printers.end(), [](const PrinterResult& p) { return p.ok; });
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // Unsigned matters: as a negative char, a UTF-8 byte such as 0xC3 would pass the c < 0x20 test
  // and be escaped. Bytes from 0x80 up go through unchanged, so the text must already be UTF-8 for
  // the JSON to be valid.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string ReportJson(const ProvisionReport& report) {
  std::string out = "{\"ok\": " + std::string(report.Ok() ? "true" : "false") + ", \"printers\": [";
  for (std::size_t i = 0; i < report.printers.size(); ++i) {
    const PrinterResult& p = report.printers[i];
    out += i ? ",\n  " : "\n  ";
    out += "{\"port\": " + JsonString(p.port) + ", \"name\": " + JsonString(p.name) +
           ", \"ok\": " + (p.ok ? "true" : "false") + ", \"finished\": " + (p.finished ? "true" : "false") +
           ", \"seconds\": " + SecondsText(p.seconds) + ", \"steps\": [";
    for (std::size_t k = 0; k < p.steps.size(); ++k) {
      const StepResult& s = p.steps[k];
      out += k ? ", " : "";
      out += "{\"step\": " + JsonString(s.step) + ", \"ok\": " + (s.ok ? "true" : "false") +
             ", \"seconds\": " + SecondsText(s.seconds) + ", \"message\": " + JsonString(s.message) + "}";
    }
    out += "]}";
  }
  // The closing bracket gets a line of its own only after at least one printer; an empty list
  // stays [].
  out += report.printers.empty() ? "]}\n" : "\n]}\n";
  return out;
}

std::string SummaryTable(const ProvisionReport& report) {
  constexpr std::size_t kLineColumns = 80;
  // Less room than this beside the row, and the detail takes a line of its own.
  constexpr std::size_t kLeastDetail = 24;
  constexpr std::size_t kDetailIndent = 6;
  // Four columns is the width of the headings PORT and NAME, so the columns never get narrower
  // than those.
  std::size_t portWidth = 4;
  std::size_t nameWidth = 4;
  for (const auto& p : report.printers) {
    portWidth = std::max(portWidth, TextColumns(p.port));
    nameWidth = std::max(nameWidth, TextColumns(p.name));
  }
  // Names and ports are never cut: a printer is found by them.
  const auto row = [&](const char* result, const std::string& port, const std::string& name, const std::string& seconds,
                       const std::string& detail) {
    std::string line = PadToColumns(result, 6) + "  " + PadToColumns(port, portWidth) + "  " +
                       PadToColumns(name, nameWidth) + "  " + PadToColumns(seconds, 7) + "  ";
    const std::size_t used = TextColumns(line);
    // The other columns and gaps take 21, so port and name widths adding up to 35 leave exactly 24
    // for the detail. At 36 it moves to the next line, where it has 74.
    if (used + kLeastDetail <= kLineColumns) return line + FitToColumns(detail, kLineColumns - used) + "\n";
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n" + std::string(kDetailIndent, ' ') + FitToColumns(detail, kLineColumns - kDetailIndent) + "\n";
  };
  std::string out = row("RESULT", "PORT", "NAME", "SECONDS", "DETAIL");
  int failed = 0;
  for (const auto& p : report.printers) {
    failed += p.ok ? 0 : 1;
    out += row(p.ok ? "PASS" : "FAIL", p.port, p.name, SecondsText(p.seconds), Outcome(p.steps));
  }
  // failed counts entries of this same list, so the unsigned subtraction cannot wrap.
  out += std::to_string(report.printers.size() - static_cast<std::size_t>(failed)) + " of " +
         std::to_string(report.printers.size()) + " printers provisioned\n";
  return out;
}

}  // namespace quillon::provision
