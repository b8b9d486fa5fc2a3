/*
 * Holds the command setups in a map built on first use, so static initialisers in other files can
 * register in any order.
 */
#include "cli/CliCommand.h"

#include <map>

namespace quillon::cli {
namespace {

std::map<std::string, CommandSetup>& Registry() {
  static std::map<std::string, CommandSetup> registry;
  return registry;
}

}  // namespace

int RegisterCommand(const std::string& name, CommandSetup setup) {
  Registry()[name] = std::move(setup);
  return 0;
}

void SetUpCommands(CLI::App& app, CliContext& ctx) {
  for (auto& [name, setup] : Registry()) setup(app, ctx);
}

}  // namespace quillon::cli
