// quillon-cli ports: the serial ports of this machine with their descriptions.
#include <iostream>

#include "cli/CliContext.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "ports/serial/ComPortList.h"

namespace quillon::cli {

void SetUpPortsCommand(CLI::App& app, CliContext& ctx) {
  auto* cmd = app.add_subcommand("ports", "List the serial ports with their descriptions");
  cmd->callback([&ctx] {
    std::vector<ComPortInfo> ports;
    if (!EnumerateComPorts(ports)) {
      std::cerr << texts::kNoSerialPorts << std::endl;
      ctx.exitCode = 1;
      return;
    }
    for (const auto& p : ports) std::cout << p.path << "\t" << p.description << "\n";
    ctx.exitCode = 0;
  });
}

}  // namespace quillon::cli
