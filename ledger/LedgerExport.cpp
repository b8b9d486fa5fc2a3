/*
 * Turns printer records already read from the ledger into one string of text: an aligned table, a
 * full listing, CSV or JSON. The four exporters are independent of each other, keep the order of
 * the records they get and touch no database. What differs is how a value is made fit for its
 * format: padding for the table, CsvField for CSV, JsonString for JSON, and nothing at all for the
 * full listing. None of them writes a PIN, just whether one was given.
 */
#include "ledger/LedgerExport.h"

#include <algorithm>

#include "provision/ProvisionReport.h"
#include "provision/TextColumns.h"

namespace quillon::ledger {
namespace {

using provision::JsonString;

// Leaves plain text bare and quotes a field that holds a comma, a quote or a line break, doubling
// the quotes inside: a "b", c becomes "a ""b"", c".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Works in two passes, since a column's width is known only after every row has been measured. The
// cells of a row must stand in the order of `headers`, and there must be no more of them, because
// `widths` has one entry per header.
std::string PrinterTable(const std::vector<PrinterRecord>& printers) {
  const char* headers[] = {"NUMBER", "NAME", "STATE", "IDENTITY", "PORT", "STATION", "BATCH", "ENDED"};
  std::vector<std::vector<std::string>> rows;
  for (const auto& p : printers)
    rows.push_back(
        {std::to_string(p.number), p.name, p.state, p.identity, p.port, p.station, std::to_string(p.batch), p.ended});
  // Widths start from the headers, so an empty list still gives a proper header line. They come
  // from TextColumns, the counterpart of PadToColumns, and not from the byte length.
  std::vector<std::size_t> widths;
  for (const char* h : headers) widths.push_back(provision::TextColumns(h));
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], provision::TextColumns(row[i]));
  auto line = [&widths](const std::vector<std::string>& cells) {
    std::string out;
    // The last cell is not padded, so lines carry no trailing blanks; the others are followed by
    // two spaces.
    for (std::size_t i = 0; i < cells.size(); ++i)
      out += i + 1 < cells.size() ? provision::PadToColumns(cells[i], widths[i]) + "  " : cells[i];
    return out + "\n";
  };
  std::string out = line(std::vector<std::string>(std::begin(headers), std::end(headers)));
  for (const auto& row : rows) out += line(row);
  return out;
}

// One block per printer, each closed by a blank line, with a "file:" and a "step:" line for each
// entry. Values are written as they are, so a message with line breaks spreads over several lines.
std::string PrinterDetails(const std::vector<PrinterRecord>& printers) {
  std::string out;
  for (const auto& p : printers) {
    out += "number:   " + std::to_string(p.number) + "\n";
    out += "name:     " + p.name + "\n";
    out += "state:    " + p.state + "\n";
    out += "identity: " + p.identity + "\n";
    out += "port:     " + p.port + "\n";
    out += "station:  " + p.station + "\n";
    out += "batch:    " + std::to_string(p.batch) + "\n";
    out += "started:  " + p.started + "\n";
    out += "ended:    " + p.ended + "\n";
    out += "pin:      " + std::string(p.pinGiven ? "set" : "not set") + "\n";
    out += "plan:     " + p.planPath + " (sha256 " + p.planSha256 + ")\n";
    out += "tool:     " + p.toolVersion + "\n";
    for (const auto& f : p.files) out += "file:     " + f.step + " " + f.path + " (sha256 " + f.sha256 + ")\n";
    for (const auto& s : p.steps)
      out += "step:     " + s.step + " " + (s.ok ? "ok" : "FAILED") + " " + provision::SecondsText(s.seconds) +
             " s: " + s.message + "\n";
    out += "\n";
  }
  return out;
}

// The order of `fields` must follow the header line, as nothing else ties a value to its column.
// Steps are not listed: the last column sums them up through Outcome.
std::string PrintersCsv(const std::vector<PrinterRecord>& printers) {
  std::string out =
      "number,name,state,identity,port,station,batch,started,ended,pin_set,plan,plan_sha256,tool_version,outcome\r\n";
  for (const auto& p : printers) {
    const std::string fields[] = {std::to_string(p.number),
                                  p.name,
                                  p.state,
                                  p.identity,
                                  p.port,
                                  p.station,
                                  std::to_string(p.batch),
                                  p.started,
                                  p.ended,
                                  p.pinGiven ? "yes" : "no",
                                  p.planPath,
                                  p.planSha256,
                                  p.toolVersion,
                                  provision::Outcome(p.steps)};
    std::string line;
    // An empty `line` marks the first field. That works because the first field is the number,
    // which is never empty; an empty first field would lose its comma.
    for (const auto& f : fields) line += (line.empty() ? "" : ",") + CsvField(f);
    out += line + "\r\n";
  }
  return out;
}

// Built by hand: strings pass through JsonString, while numbers and true or false are written
// without quotes.
std::string PrintersJson(const std::vector<PrinterRecord>& printers) {
  std::string out = "[";
  for (std::size_t i = 0; i < printers.size(); ++i) {
    const PrinterRecord& p = printers[i];
    // The comma goes before each object but the first, so none is left hanging before the closing
    // bracket.
    out += i ? ",\n  " : "\n  ";
    out += "{\"number\": " + std::to_string(p.number) + ", \"name\": " + JsonString(p.name) +
           ", \"state\": " + JsonString(p.state) + ", \"identity\": " + JsonString(p.identity) +
           ", \"port\": " + JsonString(p.port) + ", \"station\": " + JsonString(p.station) +
           ", \"batch\": " + std::to_string(p.batch) + ", \"started\": " + JsonString(p.started) +
           ", \"ended\": " + JsonString(p.ended) + ", \"pin_set\": " + (p.pinGiven ? "true" : "false") +
           ", \"plan\": " + JsonString(p.planPath) + ", \"plan_sha256\": " + JsonString(p.planSha256) +
           ", \"tool_version\": " + JsonString(p.toolVersion) + ", \"files\": [";
    for (std::size_t k = 0; k < p.files.size(); ++k)
      out += std::string(k ? ", " : "") + "{\"step\": " + JsonString(p.files[k].step) +
             ", \"path\": " + JsonString(p.files[k].path) + ", \"sha256\": " + JsonString(p.files[k].sha256) + "}";
    out += "], \"steps\": [";
    for (std::size_t k = 0; k < p.steps.size(); ++k) {
      const auto& s = p.steps[k];
      out += std::string(k ? ", " : "") + "{\"step\": " + JsonString(s.step) +
             ", \"ok\": " + (s.ok ? "true" : "false") + ", \"seconds\": " + provision::SecondsText(s.seconds) +
             ", \"message\": " + JsonString(s.message) + "}";
    }
    out += "]}";
  }
  // An empty list gives "[]" on one line; otherwise the bracket gets a line of its own.
  out += printers.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace quillon::ledger
