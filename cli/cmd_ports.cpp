// quillon-cli ports: the serial ports of this machine with their descriptions.
#include <iostream>

#include "cli/CliCommand.h"
#include "cli/CliContext.h"
#include "ports/ComPortList.h"

namespace quillon::cli {
namespace {

const int registered = RegisterCommand("ports", [](CLI::App& app, CliContext& ctx) {
  auto* cmd = app.add_subcommand("ports", "List the serial ports with their descriptions");
  cmd->callback([&ctx] {
    std::vector<ComPortInfo> ports;
    if (!EnumerateComPorts(ports)) {
      std::cerr << "Can not find any serialport devices!" << std::endl;
      ctx.exitCode = 1;
      return;
    }
    for (const auto& p : ports) std::cout << p.path << "\t" << p.description << "\n";
    ctx.exitCode = 0;
  });
});

}  // namespace
}  // namespace quillon::cli
