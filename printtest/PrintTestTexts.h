#pragma once
// Every text the testing page's actions show the user, in one place, exactly as the user sees
// it. A busy link says the links' own texts::kLinkBusy.
namespace quillon::texts {

inline constexpr const char* kTestIntervalRange = "Test timespace must be 1~60 minutes,Please reset!";
inline constexpr const char* kHexInputOnly =
    "If Select HEX,\nThe input only be thase values：\nspace or 1~9 or A~F or a~f";
// In the console's history, where the hex bytes sent would have gone.
inline constexpr const char* kConsoleSendError = "Send Error!";

// In the console's history and the diagnostic log, after each test button.
inline constexpr const char* kSelfTestSent = "Self-test: the printer was asked to print its self-test page.";
inline constexpr const char* kAgingStartedFormat = "Production test started: one test page every %d minute(s).";
inline constexpr const char* kAgingStopped = "Production test stopped.";
inline constexpr const char* kTestNotSentFormat = "%s not sent: %s";
inline constexpr const char* kSelfTestName = "Self-test";
inline constexpr const char* kAgingStartName = "Production test start";
inline constexpr const char* kAgingStopName = "Production test stop";
inline constexpr const char* kNotOpenedReason = "the link could not be opened.";
inline constexpr const char* kBusyReason = "the port was busy.";
inline constexpr const char* kBadIntervalReason = "no interval of 1 to 60 minutes was chosen.";
inline constexpr const char* kWriteFailedReason = "the printer did not take the whole line.";

}  // namespace quillon::texts
