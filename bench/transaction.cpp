// One full serial parameter transaction at real time against the virtual printer on a pty,
// starting at 9600 baud so that the rate change and reopen are part of it. Prints how much of
// the run is left once the protocol's fixed pauses are taken away: that share is what the
// program and the link spend (replies, read time-outs, reopening).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/DesktopLink.h"
#include "protocol/ParamTransaction.h"
#include "protocol/ParamValues.h"
#include "sim/VirtualPrinter.h"

namespace {

// The pauses the transaction takes whatever the printer does: 100 ms before each of the five
// acknowledgement reads, 100 ms more for the clock's, 500 ms after the reopen, and 100 ms
// before each of the five print settings after the first.
constexpr int kFixedPausesMs = 5 * 100 + 100 + 500 + 5 * 100;

class DiscardLog : public quillon::LogBox {
 public:
  void AppendText(const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  using namespace quillon;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const bool pace = argc > 2 && std::string(argv[2]) == "--pace";
  std::vector<double> totals;
  for (int i = 0; i < runs; ++i) {
    sim::Options options;
    options.initialBaud = 9600;
    options.pace = pace;
    sim::PtyPrinter printer(options);
    DesktopLink desk;
    desk.SetSerialPath(printer.SlavePath());
    desk.SetBaud(9600);

    ParamValues values;
    values.deviceName = "BENCH";
    values.pin = "1234";
    values.languageIndex = 2;
    DiscardLog log;
    FixedParamSource source(values, &log);

    const auto start = std::chrono::steady_clock::now();
    const bool done = ApplySerialSettings(desk, source);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!done || printer.Printer().State().garbled_bytes != 0) {
      std::fprintf(stderr, "run %d did not complete cleanly\n", i + 1);
      return 1;
    }
    totals.push_back(ms);
    std::printf("run %d: %.1f ms total, %.1f ms beyond the fixed pauses (%.1f%%)\n", i + 1, ms, ms - kFixedPausesMs,
                100.0 * (ms - kFixedPausesMs) / ms);
  }
  std::sort(totals.begin(), totals.end());
  const double median = totals[totals.size() / 2];
  std::printf("median of %d%s: %.1f ms total, fixed pauses %d ms, the rest %.1f ms = %.1f%% of the total\n", runs,
              pace ? " (wire time paced)" : "", median, kFixedPausesMs, median - kFixedPausesMs,
              100.0 * (median - kFixedPausesMs) / median);
  return 0;
}
