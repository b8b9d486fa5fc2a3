/*
 * Builds the command tree by handing one app and one shared context to each set-up call; the
 * ledger command exists only where QUILLON_HAVE_LEDGER is defined.
 */
#include "cli/Commands.h"

namespace quillon::cli {

void SetUpCommands(CLI::App& app, CliContext& ctx) {
  SetUpPortsCommand(app, ctx);
  SetUpSetCommand(app, ctx);
  SetUpResetCommand(app, ctx);
  SetUpSelftestCommand(app, ctx);
  SetUpAutotestCommand(app, ctx);
  SetUpSendCommand(app, ctx);
  SetUpDownloadCommand(app, ctx);
  SetUpLogoCommand(app, ctx);
  SetUpBtCommand(app, ctx);
  SetUpProvisionCommand(app, ctx);
#ifdef QUILLON_HAVE_LEDGER
  SetUpLedgerCommand(app, ctx);
#endif
  SetUpUsbCommand(app, ctx);
}

}  // namespace quillon::cli
