#pragma once
// The user-interface seam for a terminal: message boxes become lines on stderr, the page
// log goes to stdout, the diagnostic log to stderr with --verbose, its control bytes escaped
// (it carries the printer's replies as they came).
#include "base/UserInterface.h"
#include "cli/CliContext.h"

namespace quillon::cli {

class StreamLogBox : public LogBox {
 public:
  StreamLogBox(bool toStderr, const bool* enabled, bool escapeControls = false)
      : toStderr_(toStderr), enabled_(enabled), escapeControls_(escapeControls) {}
  void AppendText(const std::string& text) override;

 private:
  bool toStderr_;
  const bool* enabled_;  // null: always
  bool escapeControls_;
};

class TerminalUi : public IUserInterface {
 public:
  explicit TerminalUi(CliContext& ctx);
  ~TerminalUi() override;
  // Installs this seam and the diagnostic log box.
  void Install();
  // The log box a command passes where the desktop program would pass a page's log box.
  LogBox* PageLog() { return &pageLog_; }

  void ShowMessage(const std::string& text) override;
  int ChooseRemoteDevice(const std::vector<RemoteDev>& devices) override;
  void SendMainMessage(int message, std::uint32_t wParam) override;
  void PostMainMessage(int message, std::uint32_t wParam) override;
  void SetWaitCursor(bool) override {}

 private:
  CliContext& ctx_;
  StreamLogBox pageLog_;
  StreamLogBox diagLog_;
};

// The one terminal seam of this process (set by Install).
TerminalUi* CurrentTerminalUi();

}  // namespace quillon::cli
