// quillon-cli selftest: the printer prints its self-test page.
#include <iostream>

#include "cli/CliContext.h"
#include "cli/Commands.h"
#include "cli/LinkOpen.h"
#include "printtest/PrintTests.h"

namespace quillon::cli {

// Starts the self-test on the prepared link and exits 0 only if it was sent; without a link the
// status stays 1.
void SetUpSelftestCommand(CLI::App& app, CliContext& ctx) {
  auto* cmd = app.add_subcommand("selftest", "Make the printer print its self-test page");
  cmd->callback([&ctx] {
    ctx.exitCode = 1;
    Link* link = ctx.PrepareLink();
    if (!link) return;
    const auto result = printtest::StartTest(*link, printtest::TestKind::SelfTest, -1);
    // Only a link that did not open has a reason to print; another failure shows just in the exit
    // status.
    if (result == printtest::SendResult::NotOpened) {
      if (const std::string why = LinkOpenFailure(*link); !why.empty()) std::cerr << why << std::endl;
    }
    ctx.exitCode = result == printtest::SendResult::Sent ? 0 : 1;
  });
}

}  // namespace quillon::cli
