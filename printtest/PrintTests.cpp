/*
 * Turns the testing page's requests into command lines or raw bytes and sends each with one locked
 * write. The link is opened first, then the lock is taken just for the write, and the outcome
 * comes back as a SendResult. Port exceptions pass through to the caller.
 */
#include "printtest/PrintTests.h"

#include <cstdint>
#include <vector>

#include "base/LogLine.h"
#include "ports/Link.h"
#include "ports/VirtualPort.h"
#include "protocol/Commands.h"
#include "protocol/HexText.h"

namespace quillon::printtest {
namespace {

// One write under the port lock; the lock goes whatever the write does, a port exception
// included (it then reaches the caller). Returns the count written, or nothing when busy.
bool WriteLocked(Link& link, const void* data, std::size_t size, int* written) {
  PortLock lock(link);
  if (!lock.Owned()) {
    link.Ui().ShowMessage(kBusyMessage);
    return false;
  }
  // Some links refuse a write of nothing; there is nothing to write anyway.
  *written = size == 0 ? 0 : link.Port()->Write(data, static_cast<int>(size));
  return true;
}

SendResult SendLine(Link& link, const std::string& line) {
  int written = 0;
  return WriteLocked(link, line.data(), line.size(), &written) ? SendResult::Sent : SendResult::Busy;
}

void AddHistory(const std::string& line, LogBox* history) {
  if (history) AppendLogLine(line, history);
}

}  // namespace

SendResult StartTest(Link& link, TestKind kind, int intervalIndex) {
  if (!link.Open()) return SendResult::NotOpened;
  std::string line;
  if (kind == TestKind::SelfTest) {
    line = std::string(cmd::kSelfTestLine);
  } else {
    // The list index runs from 0 to 59 and the command wants minutes, so index 4 becomes 5; -1, no
    // selection, is refused here.
    if (intervalIndex < 0 || intervalIndex >= kLongestInterval) {
      link.Ui().ShowMessage(kIntervalMessage);
      return SendResult::BadInterval;
    }
    line = cmd::AutoTestLine(intervalIndex + 1);
  }
  return SendLine(link, line);
}

SendResult StopTest(Link& link, TestKind kind) {
  if (!link.Open()) return SendResult::NotOpened;
  if (kind == TestKind::SelfTest) return SendResult::Skipped;
  // Interval 0 is what ends the aging test, which is why StartTest never sends it.
  return SendLine(link, cmd::AutoTestLine(0));
}

SendResult SendConsoleText(Link& link, const std::string& text, bool newLine, LogBox* history) {
  const std::string line = newLine ? text + "\r\n" : text;
  if (!link.Open()) return SendResult::NotOpened;
  const SendResult result = SendLine(link, line);
  // History gets the text without the added CR LF.
  if (result == SendResult::Sent) AddHistory(text, history);
  return result;
}

SendResult SendConsoleHex(Link& link, const std::string& hexText, LogBox* history) {
  std::vector<std::uint8_t> bytes;
  std::string badToken;
  // Parsed before the link is opened, so a bad token leaves the port untouched.
  if (!HexTextToBytes(hexText, bytes, " ", &badToken)) {
    link.Ui().ShowMessage(NotHexByteMessage(badToken));
    return SendResult::BadHex;
  }
  if (!link.Open()) return SendResult::NotOpened;
  int written = 0;
  if (!WriteLocked(link, bytes.data(), bytes.size(), &written)) return SendResult::Busy;
  // History shows either the error line or the hex text, not both.
  if (written != static_cast<int>(bytes.size())) {
    AddHistory(kSendErrorLine, history);
    return SendResult::ShortWrite;
  }
  AddHistory(hexText, history);
  return SendResult::Sent;
}

}  // namespace quillon::printtest
