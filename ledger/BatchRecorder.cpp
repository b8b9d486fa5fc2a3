/*
 * Keeps the ledger rows of one run in step with its reports. The constructor hashes the plan and
 * its files and begins a batch, each successful Draw adds an entry to two parallel lists, and
 * Record compares a report with what was last written and sends only the differences. Printers are
 * matched by position in those lists, not by number or port. The destructor ends the batch.
 */
#include "ledger/BatchRecorder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/FileNames.h"
#include "ledger/Sha256.h"
#include "ports/bluetooth/BtAddress.h"
#include "ports/hid/HidDevice.h"

namespace quillon::ledger {
namespace {

// Reads the whole file into memory. A file that cannot be opened yields no bytes, so the result is
// the sum of empty input and no error is raised here.
std::string FileSha256(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Sha256Hex(bytes);
}

BatchStart StartOf(const provision::ProvisionPlan& plan, const std::string& station, const std::string& version) {
  namespace fs = std::filesystem;
  // Whole paths: the ledger is read later, from anywhere.
  std::error_code ec;
  fs::path planPath = fs::absolute(PathFromUtf8(plan.path), ec);
  if (ec) planPath = PathFromUtf8(plan.path);
  BatchStart start{station, Utf8FromPath(planPath), FileSha256(planPath), version, {}};
  const fs::path folder = planPath.parent_path();
  for (const provision::PlanStep& step : plan.steps) {
    if (step.file.empty()) continue;
    fs::path full = PathFromUtf8(step.file);
    // A relative file is looked up beside the plan, not in the working directory: `logo.bmp` in
    // `/line/plan` becomes `/line/logo.bmp`.
    if (full.is_relative()) full = folder / full;
    // A logo's bytes are its converted raster: the file's own sum is read from the file.
    const std::string sum =
        step.kind == provision::StepKind::Logo || !step.image ? FileSha256(full) : Sha256Hex(*step.image);
    start.files.push_back({provision::StepName(step.kind), Utf8FromPath(full), sum});
  }
  return start;
}

// Draw passes on only this yes or no, not the PIN itself.
bool GivesPin(const provision::ProvisionPlan& plan) {
  return std::any_of(plan.steps.begin(), plan.steps.end(), [](const provision::PlanStep& s) {
    return s.kind == provision::StepKind::Set && !s.values.pin.empty();
  });
}

}  // namespace

std::string IdentityOf(const std::string& port, const LinkSettings& settings) {
  const std::optional<LinkAddress> address = ParseLinkAddress(port);
  if (!address) return {};
  if (address->kind == PORT_USB) {
    const std::string serial = HidSerialNumber(address->path, settings.vendorId, settings.productId);
    // Without a serial the identity stays empty. A bare "usb:" would make every such printer look
    // like one already known.
    return serial.empty() ? std::string() : "usb:" + serial;
  }
  // A Bluetooth printer found by its name has no address yet.
  if (address->kind != PORT_BT || !address->btAddress) return {};
  std::string text = FormatBtAddress(address->btAddress);
  // Upper case gives one spelling per address, as identities are compared as text. The unsigned
  // char parameter matters because toupper is undefined for negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return "bt:" + text;
}

BatchRecorder::BatchRecorder(Ledger& ledger, const provision::ProvisionPlan& plan, const std::string& toolVersion)
    : ledger_(ledger),
      station_(StationName()),
      pinGiven_(GivesPin(plan)),
      refuseKnown_(plan.refuseKnown),
      link_(plan.link) {
  batch_ = ledger_.BeginBatch(StartOf(plan, station_, toolVersion));
}

BatchRecorder::~BatchRecorder() {
  // An exception leaving a destructor would end the program.
  try {
    ledger_.EndBatch(batch_);
  } catch (const LedgerError&) {
    // The rows are what matters; a batch without its end time still lists them.
  }
}

Drawn BatchRecorder::Draw(const std::string& port, int lowest, int number) {
  const Drawn drawn =
      ledger_.Draw(batch_, {station_, port, IdentityOf(port, link_), pinGiven_, lowest, number, refuseKnown_});
  // Reached only when the ledger did not throw, so both lists grow together. A refused printer
  // gets an entry too, or later printers would be matched to the wrong number.
  numbers_.push_back(drawn.number);
  Written written;
  written.refused = drawn.refused;
  written_.push_back(written);
  return drawn;
}

std::vector<int> BatchRecorder::NotProvisioned(long long batch) { return ledger_.NotProvisioned(batch, station_); }

bool BatchRecorder::Record(const provision::ProvisionReport& report, bool ending, std::string& error) {
  std::vector<PrinterUpdate> updates;
  std::vector<std::size_t> which;
  const std::size_t n = std::min(report.printers.size(), numbers_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const provision::PrinterResult& p = report.printers[i];
    const Written& w = written_[i];
    if (w.refused) continue;
    // Skips a row that would not change. With 3 steps written for a running printer, a report of 4
    // is sent; one still at 3 is sent only when the run ends, and `ended` keeps a second ending
    // call from repeating it.
    if (p.steps.size() == w.steps && p.finished == w.finished && (!ending || w.ended)) continue;
    // `finished` outranks `ending`: a printer that got through keeps its ok or failed state when
    // the run stops.
    const PrinterState state = p.finished ? (p.ok ? PrinterState::Ok : PrinterState::Failed)
                               : ending   ? PrinterState::Unfinished
                                          : PrinterState::Running;
    updates.push_back({numbers_[i], p, state});
    which.push_back(i);
  }
  if (updates.empty()) return true;
  try {
    ledger_.Record(updates);
  } catch (const LedgerError& e) {
    error = e.what();
    // `written_` is left as it was, so the next call finds the same differences and sends them
    // again.
    return false;
  }
  for (std::size_t k = 0; k < which.size(); ++k) {
    const provision::PrinterResult& p = report.printers[which[k]];
    // A finished printer counts as ended as well, so the closing call does not write it twice.
    written_[which[k]] = {p.steps.size(), p.finished, p.finished || ending};
  }
  return true;
}

}  // namespace quillon::ledger
