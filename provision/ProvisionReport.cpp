#include "provision/ProvisionReport.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "provision/TextColumns.h"

namespace quillon::provision {

std::string Outcome(const std::vector<StepResult>& steps) {
  for (const auto& s : steps)
    if (!s.ok) return s.step + ": " + s.message;
  return steps.empty() ? std::string() : steps.back().message;
}

// Always with a decimal point: a report read by a script must not follow the user's locale.
std::string SecondsText(double s) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, s, std::chars_format::fixed, 1);
  return std::string(text, end.ptr);
}

bool ProvisionReport::Ok() const {
  return std::all_of(printers.begin(), printers.end(), [](const PrinterResult& p) { return p.ok; });
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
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
  out += report.printers.empty() ? "]}\n" : "\n]}\n";
  return out;
}

std::string SummaryTable(const ProvisionReport& report) {
  std::size_t portWidth = 4;
  std::size_t nameWidth = 4;
  for (const auto& p : report.printers) {
    portWidth = std::max(portWidth, TextColumns(p.port));
    nameWidth = std::max(nameWidth, TextColumns(p.name));
  }
  std::string out =
      PadToColumns("PORT", portWidth) + "  " + PadToColumns("NAME", nameWidth) + "  RESULT  SECONDS  DETAIL\n";
  int failed = 0;
  for (const auto& p : report.printers) {
    failed += p.ok ? 0 : 1;
    out += PadToColumns(p.port, portWidth) + "  " + PadToColumns(p.name, nameWidth) + "  " +
           (p.ok ? "ok    " : "FAILED") + "  " + PadToColumns(SecondsText(p.seconds), 7) + "  " + Outcome(p.steps) +
           "\n";
  }
  out += std::to_string(report.printers.size() - static_cast<std::size_t>(failed)) + " of " +
         std::to_string(report.printers.size()) + " printers provisioned\n";
  return out;
}

}  // namespace quillon::provision
