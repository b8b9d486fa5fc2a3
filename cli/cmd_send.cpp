// quillon-cli send: the console of the testing page, typed text or hexadecimal bytes.
#include <iostream>

#include "cli/CliContext.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "cli/LinkOpen.h"
#include "printtest/PrintTests.h"

namespace quillon::cli {
namespace {

// Sends either typed text or hexadecimal bytes to the printer, as the option given decides. The
// parser fills these options first, then the callback checks that there is something to send,
// prepares the link and sends. The exit status is 0 only when the result is Sent.
struct SendOptions {
  std::string text;
  std::string hex;
  bool newLine = false;
};

}  // namespace

void SetUpSendCommand(CLI::App& app, CliContext& ctx) {
  // Shared with the callback, which runs after this function has returned and still needs the
  // parsed values.
  auto options = std::make_shared<SendOptions>();
  auto* cmd = app.add_subcommand("send", "Send text or hexadecimal bytes to the printer");
  auto* text = cmd->add_option("--text", options->text, "Text to send as typed");
  auto* hex = cmd->add_option("--hex", options->hex, "Bytes as space-separated hexadecimal, e.g. \"1f 4c 00\"");
  cmd->add_flag("--newline", options->newLine, "End the text with CR LF")->needs(text);
  text->excludes(hex);
  cmd->callback([&ctx, options, text, hex] {
    ctx.exitCode = 1;
    // Counts uses, not characters: --text "" has a count of 1 and passes.
    if (text->count() == 0 && hex->count() == 0) {
      std::cerr << texts::kGiveTextOrHex << std::endl;
      return;
    }
    Link* link = ctx.PrepareLink();
    if (!link) return;
    // The two options exclude each other, so a nonzero --hex count means no text was given.
    const auto result = hex->count() ? printtest::SendConsoleHex(*link, options->hex, nullptr)
                                     : printtest::SendConsoleText(*link, options->text, options->newLine, nullptr);
    if (result == printtest::SendResult::NotOpened) {
      if (const std::string why = LinkOpenFailure(*link); !why.empty()) std::cerr << why << std::endl;
    }
    ctx.exitCode = result == printtest::SendResult::Sent ? 0 : 1;
  });
}

}  // namespace quillon::cli
