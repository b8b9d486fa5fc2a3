/*
 * Puts the program's user-interface calls and log text on the standard streams. Install registers
 * the object and its diagnostic log box globally, and the destructor withdraws both if that object
 * is still the current one. ShowMessage, SendMainMessage and AppendText write under one file-wide
 * mutex, so lines from different threads do not run into each other. Questions about which device
 * to use go to stderr and are answered on stdin, which keeps stdout for log text.
 */
#include "cli/TerminalUi.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "base/LogLine.h"
#include "base/TextFormat.h"
#include "cli/CliTexts.h"
#include "cli/ControlBytes.h"
#include "cli/ExitSignals.h"
#include "ports/bluetooth/BtAddress.h"

namespace quillon::cli {
namespace {

std::mutex g_outputMutex;
TerminalUi* g_current = nullptr;

// Log lines arrive with CR LF; a terminal wants LF. Some texts carry their own CR LF before
// the one every log line gets; on a terminal that would print an empty line after them.
std::string ForTerminal(std::string text) {
  // Only one CR LF pair goes: "Sent\r\n\r\n" becomes "Sent\r\n" here and "Sent\n" after the loop.
  if (text.size() >= 4 && text.compare(text.size() - 4, 4, "\r\n\r\n") == 0) text.resize(text.size() - 2);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR not followed by LF is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

void StreamLogBox::AppendText(const std::string& text) {
  if (enabled_ && !*enabled_) return;
  std::lock_guard<std::mutex> lock(g_outputMutex);
  std::ostream& os = toStderr_ ? std::cerr : std::cout;
  // Line ends are converted before escaping, so the CR of an ordinary CR LF is gone by the time
  // control bytes are made visible.
  os << (escapeControls_ ? ShowControlBytes(ForTerminal(text)) : ForTerminal(text)) << std::flush;
}

// The diagnostic box keeps the address of ctx.verbose, not its value, so a flag set after
// construction still counts; ctx must outlive this object.
TerminalUi::TerminalUi(CliContext& ctx) : ctx_(ctx), pageLog_(false, nullptr), diagLog_(true, &ctx.verbose, true) {}

TerminalUi::~TerminalUi() {
  // If another object was installed later, its registration must survive this one's end.
  if (g_current == this) {
    SetUi(nullptr);
    g_pLogBox = nullptr;
    g_current = nullptr;
  }
}

void TerminalUi::Install() {
  SetUi(this);
  g_pLogBox = &diagLog_;
  g_current = this;
}

TerminalUi* CurrentTerminalUi() { return g_current; }

void TerminalUi::ShowMessage(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::cerr << line << std::endl;
}

int TerminalUi::ChooseRemoteDevice(const std::vector<RemoteDev>& devices) {
  if (!ctx_.device.empty()) {
    const auto wanted = ParseBtAddress(ctx_.device);
    // An address that does not parse skips the loop and ends in the same refusal as one that
    // matches no device.
    for (std::size_t i = 0; wanted && i < devices.size(); ++i)
      if (devices[i].address == *wanted) return static_cast<int>(i);
    std::cerr << FormatText(texts::kNoPrinterAtAddressFormat, ctx_.device.c_str()) << std::endl;
    return -1;
  }
  std::cerr << texts::kSeveralPrinters << std::endl;
  for (std::size_t i = 0; i < devices.size(); ++i)
    std::cerr << FormatText(texts::kPrinterChoiceFormat, i + 1, devices[i].name.c_str(),
                            FormatBtAddress(devices[i].address).c_str())
              << std::endl;
  if (!::isatty(STDIN_FILENO)) {
    std::cerr << texts::kChooseWithDevice << std::endl;
    return -1;
  }
  std::cerr << texts::kPrinterNumberPrompt << std::flush;
#ifndef _WIN32
  // Nothing has changed on the radio yet, and the read would not end by itself.
  ScopedEndAtOnce endOnSignal(nullptr);
#endif
  std::string answer;
  if (!std::getline(std::cin, answer)) return -1;
  try {
    // The list is numbered from 1, so "2" returns index 1. Text that is no number, or one too
    // large for int, makes stoi throw and falls through to -1, as 0 does.
    const int n = std::stoi(answer);
    if (n >= 1 && n <= static_cast<int>(devices.size())) return n - 1;
  } catch (const std::exception&) {
  }
  return -1;
}

void TerminalUi::SendMainMessage(int message, std::uint32_t wParam) {
  if (!ctx_.verbose) return;
  const char* name = message == WM_PORT_OPENED   ? texts::kLinkOpenedEvent
                     : message == WM_PORT_CLOSED ? texts::kLinkClosedEvent
                     : message == WM_PORT_ERROR  ? texts::kLinkFailedEvent
                                                 : nullptr;
  std::lock_guard<std::mutex> lock(g_outputMutex);
  if (name) std::cerr << FormatText(texts::kLinkEventFormat, name) << std::endl;
  else if (message == WM_BAUD_CHANGED) std::cerr << FormatText(texts::kPrinterBaudEventFormat, wParam) << std::endl;
}

// Nothing is queued: the line is written in the caller's thread before this returns.
void TerminalUi::PostMainMessage(int message, std::uint32_t wParam) { SendMainMessage(message, wParam); }

}  // namespace quillon::cli
