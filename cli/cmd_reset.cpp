// quillon-cli reset: the parameter page's "Set Default", the Bluetooth module's factory reset.
#include <iostream>

#include "base/TextFormat.h"
#include "cli/CliContext.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "cli/LinkOpen.h"
#include "cli/TerminalUi.h"
#include "protocol/FactoryReset.h"
#include "protocol/ParamValues.h"

namespace quillon::cli {
namespace {

// Resets the printer over the link the context prepares and turns the outcome into one of three
// exit codes. The callback sets status 1 before doing anything, so an early return needs its own
// code only when the printer was in fact reset. Success is reported last, worded by the kind of
// link.
constexpr int kExitNotDone = 1;
constexpr int kExitReopenFailed = 2;
constexpr const char* kFooter =
    "On the serial link the printer then runs at 115200 baud, and so does the link.\n"
    "Exit status: 0 done; 1 the reset was not done; 2 the printer was reset, but the serial\n"
    "link could not be opened again at 115200 (use --baud 115200 from now on).";

}  // namespace

void SetUpResetCommand(CLI::App& app, CliContext& ctx) {
  auto* cmd = app.add_subcommand("reset", "Return the printer's Bluetooth settings to the factory state");
  cmd->footer(kFooter);
  cmd->callback([&ctx] {
    ctx.exitCode = kExitNotDone;
    Link* link = ctx.PrepareLink();
    if (!link || !OpenLinkOrSay(*link)) return;
    FixedParamSource source(ParamValues{}, CurrentTerminalUi()->PageLog());
    switch (FactoryReset(*link, source)) {
      case ResetResult::NotDone: std::cerr << texts::kResetNotDone << std::endl; return;
      case ResetResult::ReopenFailed:
        std::cerr << texts::kResetNotReopened << std::endl;
        // The reason can be empty; it then adds no blank line to the error output.
        if (const std::string why = LinkOpenFailure(*link); !why.empty()) std::cerr << why << std::endl;
        // Replaces the 1 set at the start: the printer has already changed, so a caller must not
        // take this for a reset that never happened.
        ctx.exitCode = kExitReopenFailed;
        return;
      // The one case that leaves the switch without returning, and so reaches the success message
      // and status 0.
      case ResetResult::Done: break;
    }
    // The device links show nothing after the printer's reply; a terminal wants a word.
    if (link->Kind() != PORT_COMM) std::cout << texts::kResetAnswered << std::endl;
    else std::cout << FormatText(texts::kPrinterNowAtBaudFormat, kFactoryBaudRate) << std::endl;
    ctx.exitCode = 0;
  });
}

}  // namespace quillon::cli
