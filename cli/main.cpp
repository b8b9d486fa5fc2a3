// quillon-cli: every action of the desktop program, from a shell.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/CliContext.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "cli/ExitSignals.h"
#include "cli/PlatformApp.h"
#include "cli/TerminalUi.h"

int main(int argc, char** argv) {
  using namespace quillon::cli;
  PlatformApp platform(argc, argv);
  InstallExitSignalHandlers();
  CliContext ctx;
  CLI::App app{"quillon-cli: configure, test and update mini thermal receipt printers"};
  app.require_subcommand(1);
  app.add_option("--link", ctx.link, "Link to the printer")->check(CLI::IsMember({"serial", "usb", "bt"}));
  app.add_option("--port", ctx.port, quillon::texts::kPortOptionHelp);
  app.add_option("--baud", ctx.baud, "Serial baud rate")->check(CLI::PositiveNumber);
  app.add_option("--config", ctx.configFile, "Configuration file (default: Tarnwell.ini beside the program)");
  app.add_option("--device", ctx.device, "Bluetooth printer address, e.g. 00:1b:35:0a:bc:de");
  app.add_flag("-v,--verbose", ctx.verbose, "Show the diagnostic log on stderr");
  SetUpCommands(app, ctx);
  TerminalUi ui(ctx);
  ui.Install();
  // The link ends before the terminal seam it speaks to.
  struct CloseLinkAtExit {
    CliContext& ctx;
    ~CloseLinkAtExit() { ctx.CloseLink(); }
  } closeLink{ctx};
  try {
    app.parse(platform.ArgumentCount(), platform.Arguments());
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const std::exception& e) {
    // A failed port call outside the places that handle it says the system's text for its code.
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return ctx.exitCode;
}
