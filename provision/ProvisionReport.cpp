#include "provision/ProvisionReport.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace quillon::provision {
namespace {

// Always with a decimal point: a report read by a script must not follow the user's locale.
std::string Seconds(double s) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, s, std::chars_format::fixed, 1);
  return std::string(text, end.ptr);
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The message of the step that stopped the printer, or its last one.
std::string Outcome(const PrinterResult& p) {
  for (const auto& s : p.steps)
    if (!s.ok) return s.step + ": " + s.message;
  return p.steps.empty() ? std::string() : p.steps.back().message;
}

}  // namespace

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
           ", \"seconds\": " + Seconds(p.seconds) + ", \"steps\": [";
    for (std::size_t k = 0; k < p.steps.size(); ++k) {
      const StepResult& s = p.steps[k];
      out += k ? ", " : "";
      out += "{\"step\": " + JsonString(s.step) + ", \"ok\": " + (s.ok ? "true" : "false") +
             ", \"seconds\": " + Seconds(s.seconds) + ", \"message\": " + JsonString(s.message) + "}";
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
    portWidth = std::max(portWidth, p.port.size());
    nameWidth = std::max(nameWidth, p.name.size());
  }
  std::string out = Padded("PORT", portWidth) + "  " + Padded("NAME", nameWidth) + "  RESULT  SECONDS  DETAIL\n";
  int failed = 0;
  for (const auto& p : report.printers) {
    failed += p.ok ? 0 : 1;
    out += Padded(p.port, portWidth) + "  " + Padded(p.name, nameWidth) + "  " + (p.ok ? "ok    " : "FAILED") + "  " +
           Padded(Seconds(p.seconds), 7) + "  " + Outcome(p) + "\n";
  }
  out += std::to_string(report.printers.size() - static_cast<std::size_t>(failed)) + " of " +
         std::to_string(report.printers.size()) + " printers provisioned\n";
  return out;
}

}  // namespace quillon::provision
