#pragma once
// Every subcommand of quillon-cli. Each is set up by a file of its own; SetUpCommands adds
// them in the order --help lists them.
#include <CLI/CLI.hpp>

namespace quillon::cli {

struct CliContext;

// Each adds its subcommand to the app; the callback it installs stores its exit status in
// the context (0 on success).
void SetUpPortsCommand(CLI::App& app, CliContext& ctx);
void SetUpSetCommand(CLI::App& app, CliContext& ctx);
void SetUpResetCommand(CLI::App& app, CliContext& ctx);
void SetUpSelftestCommand(CLI::App& app, CliContext& ctx);
void SetUpAutotestCommand(CLI::App& app, CliContext& ctx);
void SetUpSendCommand(CLI::App& app, CliContext& ctx);
void SetUpDownloadCommand(CLI::App& app, CliContext& ctx);
void SetUpLogoCommand(CLI::App& app, CliContext& ctx);
void SetUpBtCommand(CLI::App& app, CliContext& ctx);
void SetUpProvisionCommand(CLI::App& app, CliContext& ctx);
void SetUpUsbCommand(CLI::App& app, CliContext& ctx);
#ifdef QUILLON_HAVE_LEDGER
void SetUpLedgerCommand(CLI::App& app, CliContext& ctx);
#endif

void SetUpCommands(CLI::App& app, CliContext& ctx);

}  // namespace quillon::cli
