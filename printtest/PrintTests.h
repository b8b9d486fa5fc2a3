#pragma once
// The testing page's actions without its widgets: self-test, aging test and console sends.
// Each opens the link on demand and holds the port lock around its single write.
#include <string>

#include "base/UserInterface.h"
#include "ports/Link.h"
#include "ports/PortTexts.h"
#include "printtest/PrintTestTexts.h"

namespace quillon::printtest {

enum class TestKind { SelfTest, Production };

enum class SendResult {
  Sent,
  Skipped,      // nothing to send (stop with the self-test chosen)
  NotOpened,    // the link could not be opened; the opening reported it
  Busy,         // the port lock was not obtained; "Serial port is busy!" was shown
  BadInterval,  // no interval of 1 to 60 minutes; its message was shown
  BadHex,       // a token is not a hexadecimal byte; its message was shown, nothing sent
  ShortWrite,   // a hex send wrote fewer bytes than it had ("Send Error!" in the history)
};

inline constexpr const char* kBusyMessage = texts::kLinkBusy;
inline constexpr const char* kIntervalMessage = texts::kTestIntervalRange;
inline constexpr const char* kSendErrorLine = texts::kConsoleSendError;
inline constexpr int kLongestInterval = 60;

// Start: the self-test page, or the aging test every intervalIndex + 1 minutes
// (intervalIndex is the 0-based selection of the "1" … "60" list, -1 for none).
SendResult StartTest(Link& link, TestKind kind, int intervalIndex);
// Stop: ends the aging test; with the self-test chosen there is nothing to stop.
SendResult StopTest(Link& link, TestKind kind);

// Console sends. The sent text goes to history as a line (null: no history kept). Text of
// any length is sent whole.
SendResult SendConsoleText(Link& link, const std::string& text, bool newLine, LogBox* history);
SendResult SendConsoleHex(Link& link, const std::string& hexText, LogBox* history);

}  // namespace quillon::printtest
