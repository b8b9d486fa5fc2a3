/*
 * Turns reports about a run into lines of JSON and writes each under mutex_, so lines from several
 * threads never mix. The public methods build only the fields after "event" and "time", each led
 * by a comma, and Write adds the rest. Write takes mutex_ itself, so StepStarted and Progress must
 * give it up before calling it; lastTenth_ is guarded by the same mutex.
 */
#include "provision/EventStream.h"

#include <algorithm>
#include <chrono>

#include "base/UtcTime.h"

namespace quillon::provision {
namespace {

const char* Bool(bool value) { return value ? "true" : "false"; }

// Begins with a comma and a space because it follows the time field; Interrupted cuts those two
// characters off, since there the port opens an object of its own.
std::string Who(const PrinterLabel& p) {
  return ", \"port\": " + JsonString(p.port) + ", \"number\": " + std::to_string(p.number) +
         ", \"name\": " + JsonString(p.name);
}

}  // namespace

void EventStream::Write(const std::string& event, const std::string& fields) {
  const std::string line = "{\"event\": " + JsonString(event) +
                           ", \"time\": " + JsonString(UtcTimeWithMilliseconds(std::chrono::system_clock::now())) +
                           fields + "}\n";
  std::lock_guard<std::mutex> lock(mutex_);
  to_ << line << std::flush;
}

bool EventStream::Good() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return to_.good();
}

void EventStream::BatchStarted(const std::string& planPath, std::size_t printers, bool watch) {
  Write("batch_start", ", \"plan\": " + JsonString(planPath) + ", \"printers\": " + std::to_string(printers) +
                           ", \"watch\": " + Bool(watch));
}

void EventStream::Interrupted(int signal, const char* action, const std::vector<RunningStep>& waiting) {
  std::string list;
  for (const RunningStep& r : waiting)
    list += std::string(list.empty() ? "" : ", ") + "{" + Who(r.printer).substr(2) +
            ", \"step\": " + JsonString(r.step) + "}";
  Write("interrupt", ", \"signal\": " + std::to_string(signal) + ", \"action\": " + JsonString(action) +
                         ", \"waiting\": [" + list + "]");
}

void EventStream::Presence(const std::string& port, const char* state) {
  Write("presence", ", \"port\": " + JsonString(port) + ", \"state\": " + JsonString(state));
}

void EventStream::BatchEnded(const ProvisionReport& report) {
  std::size_t provisioned = 0;
  for (const PrinterResult& p : report.printers) provisioned += p.ok ? 1 : 0;
  Write("batch_end", std::string(", \"ok\": ") + Bool(report.Ok()) + ", \"printers\": " +
                         std::to_string(report.printers.size()) + ", \"provisioned\": " + std::to_string(provisioned));
}

void EventStream::PrinterStarted(const PrinterLabel& printer) { Write("printer_start", Who(printer)); }

void EventStream::StepStarted(const PrinterLabel& printer, const std::string& step) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Back to zero for each step; otherwise a step after one that reached 100 percent would report
    // no progress on that port.
    lastTenth_[printer.port] = 0;
  }
  Write("step_start", Who(printer) + ", \"step\": " + JsonString(step));
}

void EventStream::Progress(const PrinterLabel& printer, const std::string& step, int blocks, int total) {
  if (total <= 0) return;
  // More blocks than the total count as 100 percent, and the long long factor keeps the product
  // from overflowing an int.
  const int percent = static_cast<int>(100LL * std::min(blocks, total) / total);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    int& last = lastTenth_[printer.port];
    // With a total of 300, block 29 gives 9 percent, tenth 0, and is dropped; block 30 gives 10
    // percent, tenth 1, and is written; block 45 is still tenth 1 and is dropped.
    if (percent / 10 <= last) return;
    last = percent / 10;
  }
  Write("progress", Who(printer) + ", \"step\": " + JsonString(step) + ", \"blocks\": " + std::to_string(blocks) +
                        ", \"total\": " + std::to_string(total) + ", \"percent\": " + std::to_string(percent));
}

void EventStream::StepEnded(const PrinterLabel& printer, const StepResult& step) {
  Write("step_end", Who(printer) + ", \"step\": " + JsonString(step.step) + ", \"ok\": " + Bool(step.ok) +
                        ", \"seconds\": " + SecondsText(step.seconds) + ", \"message\": " + JsonString(step.message));
}

void EventStream::PrinterEnded(const PrinterLabel& printer, const PrinterResult& result) {
  Write("printer_end", Who(printer) + ", \"ok\": " + Bool(result.ok) + ", \"seconds\": " + SecondsText(result.seconds));
}

}  // namespace quillon::provision
