// quillon-cli autotest: start the printer's aging test every N minutes, or stop it.
#include <iostream>

#include "cli/CliContext.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "cli/LinkOpen.h"
#include "printtest/PrintTests.h"

namespace quillon::cli {
namespace {

struct AutotestOptions {
  int minutes = 0;
  bool stop = false;
};

}  // namespace

void SetUpAutotestCommand(CLI::App& app, CliContext& ctx) {
  // The callback runs at parse time, after this function has returned, so it shares ownership of
  // the options CLI11 writes into.
  auto options = std::make_shared<AutotestOptions>();
  auto* cmd = app.add_subcommand("autotest", "Start or stop the printer's aging (production) test");
  auto* minutes = cmd->add_option("--minutes", options->minutes, "Print a self-test page every N minutes (1 to 60)");
  auto* stop = cmd->add_flag("--stop", options->stop, "Stop the aging test");
  minutes->excludes(stop);
  cmd->callback([&ctx, options, minutes] {
    // Failure is assumed first, so the early returns below need not set a status.
    ctx.exitCode = 1;
    // The count tells an absent option from a given one: "--minutes 0" passes this test and goes
    // on to StartTest.
    if (minutes->count() == 0 && !options->stop) {
      std::cerr << texts::kGiveMinutesOrStop << std::endl;
      return;
    }
    Link* link = ctx.PrepareLink();
    if (!link) return;
    // Minutes outside 1..60 get the page's own refusal.
    const int index = options->minutes >= 1 ? options->minutes - 1 : -1;
    // The index is minutes less one: 1 gives 0 and 60 gives 59. Zero or less gives -1, and 61
    // gives 60, which is passed on unchecked here. With --stop it is not used.
    const auto result = options->stop ? printtest::StopTest(*link, printtest::TestKind::Production)
                                      : printtest::StartTest(*link, printtest::TestKind::Production, index);
    if (result == printtest::SendResult::NotOpened) {
      if (const std::string why = LinkOpenFailure(*link); !why.empty()) std::cerr << why << std::endl;
    }
    ctx.exitCode = result == printtest::SendResult::Sent ? 0 : 1;
  });
}

}  // namespace quillon::cli
