#pragma once
// Each subcommand of quillon-cli lives in its own file and registers itself here.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace quillon::cli {

struct CliContext;

// Adds a subcommand to the app. The callback it installs stores its exit status in the
// context (0 on success).
using CommandSetup = std::function<void(CLI::App& app, CliContext& ctx)>;

// Called from a static initialiser in each command's file; returns a dummy for that use.
int RegisterCommand(const std::string& name, CommandSetup setup);

// Every registered command in name order (used by main).
void SetUpCommands(CLI::App& app, CliContext& ctx);

}  // namespace quillon::cli
