/*
 * Turns one received line into changes of the printer's state, plus an answer and any rate switch
 * or download left for the caller to carry out. The line is logged, split at its first colon and
 * tried against a chain of commands, which check their own parameters. A line that matches none of
 * them, or has a parameter out of range, changes no setting and gets an empty reply.
 */
#include "sim/CommandLine.h"
#include "protocol/Commands.h"

#include <charconv>

namespace quillon::sim {
namespace {

const std::string kOk = "OK\r\n";
const std::string kError = "ERROR\r\n";

// Takes the whole text or nothing: from_chars accepts a minus sign but no plus or blanks, so "+5"
// and "5 " fail, as does a number too large for the type.
bool ParseInt(const std::string& text, long long& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

bool ParseIntIn(const std::string& text, long long low, long long high, int& out) {
  long long value = 0;
  // The range is checked while the value is still wide, so the cast below cannot lose bits.
  if (!ParseInt(text, value) || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

CommandOutcome ApplyCommandLine(const std::string& line, PrinterState& state, bool refuse) {
  state.commands.push_back(line);
  CommandOutcome out;
  const std::size_t colon = line.find(':');
  // Without a colon substr gets npos and returns the whole line. "+TIME:12:30" keeps "12:30", as
  // later colons belong to the parameter.
  const std::string keyword = line.substr(0, colon);
  const bool hasParam = colon != std::string::npos;
  const std::string param = hasParam ? line.substr(colon + 1) : std::string();

  // Lines the printer acknowledges: apply only when it says OK.
  auto acknowledge = [&](auto&& apply) {
    out.reply = refuse ? kError : kOk;
    if (!refuse) apply();
  };

  int n = 0;
  if (keyword == "+CHANGE BAUD" && hasParam && ParseIntIn(param, 0, 7, n)) {
    acknowledge([&] { out.newBaudIndex = n; });
  } else if (keyword == "+TIME" && hasParam) {
    acknowledge([&] { state.time = param; });
  } else if (keyword == "+RNAME BLUETOOTH" && hasParam) {
    acknowledge([&] { state.device_name = param; });
  } else if (keyword == "+CHANGE BLUETOOTH PIN" && hasParam && !param.empty() && param.size() <= cmd::kLongestPin) {
    acknowledge([&] { state.pin = param; });
  } else if (keyword == "+AUTOBIND" && hasParam && ParseIntIn(param, 0, 1, n)) {
    acknowledge([&] { state.autobind = n; });
  } else if (line == "+RESET BLUETOOTH") {
    acknowledge([&] {
      state.device_name = "KELVANE";
      state.pin = "0000";
      state.autobind = 0;
      // The rate is only handed back here; the state's own baud_index stays as it was.
      out.newBaudIndex = cmd::kFactoryBaudIndex;
    });
  } else if (line == "+SELFTEST") {
    if (!refuse) ++state.selftest_count;
  } else if (keyword == "+AUTO TEST" && hasParam && ParseIntIn(param, 0, 1000000, n)) {
    if (!refuse) state.autotest_minutes = n;
  } else if (keyword == "+DOWNLOAD FONT" && hasParam) {
    if (!refuse) out.download = DownloadRequest{"font", param, -1, -1};
  } else if (keyword == "+DOWNLOAD LOGO" && hasParam) {
    const std::size_t comma = param.find(',');
    long long slot = 0, count = 0;
    if (!refuse && comma != std::string::npos && ParseInt(param.substr(0, comma), slot) &&
        ParseInt(param.substr(comma + 1), count) && slot >= 0 && slot <= 255 && count >= 0)
      out.download = DownloadRequest{"logo", "", static_cast<int>(slot), count};
  }
  return out;
}

}  // namespace quillon::sim
