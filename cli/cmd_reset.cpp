// quillon-cli reset: the parameter page's "Set Default", the Bluetooth module's factory reset.
#include <iostream>

#include "cli/CliCommand.h"
#include "cli/CliContext.h"
#include "cli/TerminalUi.h"
#include "ports/PortRegistry.h"
#include "protocol/FactoryReset.h"
#include "protocol/ParamValues.h"

namespace quillon::cli {
namespace {

const int registered = RegisterCommand("reset", [](CLI::App& app, CliContext& ctx) {
  auto* cmd = app.add_subcommand("reset", "Return the printer's Bluetooth settings to the factory state");
  cmd->callback([&ctx] {
    ctx.exitCode = 1;
    if (!ctx.PrepareLink()) return;
    FixedParamSource source(ParamValues{}, CurrentTerminalUi()->PageLog());
    if (!FactoryReset(source)) {
      std::cerr << "The factory reset was not done." << std::endl;
      return;
    }
    // The device links show nothing after the printer's reply; a terminal wants a word.
    if (g_nPortKind != PORT_COMM) std::cout << "The printer answered the reset." << std::endl;
    else std::cout << "The printer is now at " << kFactoryBaudRate << " baud." << std::endl;
    ctx.exitCode = 0;
  });
});

}  // namespace
}  // namespace quillon::cli
