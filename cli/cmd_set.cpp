// quillon-cli set: the parameter page's "Set", with the page's start-up state as defaults for
// every step but the Bluetooth name and PIN, which are sent only when given.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <string>

#include "base/FileNames.h"
#include "base/TextFormat.h"
#include "cli/CliContext.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "cli/LinkOpen.h"
#include "cli/SecretInput.h"
#include "cli/TerminalUi.h"
#include "protocol/Commands.h"
#include "protocol/ParamText.h"
#include "protocol/ParamTransaction.h"
#include "protocol/ParamValues.h"

namespace quillon::cli {
namespace {

constexpr const char* kFooter =
    "Always sent, in this order: the new baud rate (--new-baud, default 115200; the link\n"
    "follows it), the PC's clock, the binding (--autobind, default off), then the print\n"
    "settings: language (--language, default none: not sent), font (--font, default 12x24),\n"
    "bold (--bold, default off), underline off, reverse (--reverse, default off).\n"
    "The Bluetooth name and the PIN are sent only when --name, --pin or --pin-file gives them.\n"
    "After a baud change, later commands need --baud <new rate>.";

// A name or PIN left out is not sent: a script that only turns bold on must not rename the
// printer or change its pairing PIN.
ParamValues WithoutNameAndPin() {
  ParamValues values;
  values.deviceName.clear();
  values.pin.clear();
  return values;
}

struct SetOptions {
  ParamValues values = WithoutNameAndPin();
  std::string newBaud = "115200";
  std::string language;
  std::string pinFile;
  std::string font = "12x24";
  std::string autoBind = "off";
  std::string bold = "off";
  std::string reverse = "off";
};

// First line of the file, or of stdin for "-", so the PIN need not appear in a process list.
// Typed at a terminal it is not echoed.
bool ReadPinFile(const std::string& path, std::string& pin) {
  if (path == "-" && ::isatty(STDIN_FILENO)) return ReadSecretLine(texts::kPinPrompt, pin);
  std::ifstream file;
  std::istream* in = &std::cin;
  if (path != "-") {
    file = OpenForReading(path);
    if (!file) return false;
    in = &file;
  }
  std::getline(*in, pin);
  if (!pin.empty() && pin.back() == '\r') pin.pop_back();
  // Editors on Windows start a UTF-8 file with a byte-order mark; it is not part of the PIN.
  if (pin.rfind("\xEF\xBB\xBF", 0) == 0) pin.erase(0, 3);
  return static_cast<bool>(*in) || !pin.empty();
}

// Why the PIN cannot be sent, or null. An empty one leaves the printer's PIN as it is.
const char* PinProblem(const std::string& pin) {
  // A PIN is typed on a phone's keypad or a host's pairing dialog: bytes of another
  // alphabet would reach the printer as they are and never be matched.
  if (std::any_of(pin.begin(), pin.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return texts::kPinNotAscii;
  if (!pin.empty() && pin.find_first_not_of(' ') == std::string::npos) return texts::kPinOnlySpaces;
  return nullptr;
}

}  // namespace

void SetUpSetCommand(CLI::App& app, CliContext& ctx) {
  auto o = std::make_shared<SetOptions>();
  const auto onOff = CLI::IsMember({"on", "off"});
  std::vector<std::string> baudTexts(cmd::kBaudTexts.begin(), cmd::kBaudTexts.end());
  auto* cmd = app.add_subcommand("set", "Write baud rate, clock, Bluetooth name, PIN, binding and print settings");
  cmd->footer(kFooter);
  cmd->add_option("--new-baud", o->newBaud, "The printer's new baud rate")->check(CLI::IsMember(baudTexts));
  cmd->add_option("--name", o->values.deviceName, "Bluetooth device name (left out or empty: not changed)");
  auto* pin =
      cmd->add_option("--pin", o->values.pin, "Pairing PIN, at most 16 characters (left out or empty: not changed)");
  cmd->add_option("--pin-file", o->pinFile,
                  "Read the PIN from the first line of a file ('-': stdin, not echoed on a terminal)")
      ->excludes(pin);
  cmd->add_option("--autobind", o->autoBind, "Automatic address binding")->check(onOff);
  cmd->add_option("--language", o->language, "Print language: " + LanguageChoices());
  cmd->add_option("--font", o->font, "Font size")->check(CLI::IsMember({"12x24", "8x16"}));
  cmd->add_option("--bold", o->bold, "Bold printing")->check(onOff);
  cmd->add_option("--reverse", o->reverse, "Reverse printing")->check(onOff);
  cmd->callback([&ctx, o] {
    ctx.exitCode = 1;
    ParamValues values = o->values;
    if (!ParseLanguage(o->language, values.languageIndex)) {
      std::cerr << FormatText(texts::kUnknownLanguageFormat, o->language.c_str(), LanguageChoices().c_str())
                << std::endl;
      return;
    }
    if (!o->pinFile.empty() && !ReadPinFile(o->pinFile, values.pin)) {
      std::cerr << FormatText(texts::kPinFileUnreadableFormat, o->pinFile.c_str()) << std::endl;
      return;
    }
    if (!o->pinFile.empty() && values.pin.empty()) {
      std::cerr << FormatText(texts::kPinFileBlankFormat, o->pinFile.c_str()) << std::endl;
      return;
    }
    if (const std::string problem = PinLengthProblem(values.pin); !problem.empty()) {
      std::cerr << problem << std::endl;
      return;
    }
    // Refused before the link is even opened: nothing reaches the printer.
    if (const std::string problem = ParamTextProblem(values.deviceName, values.pin); !problem.empty()) {
      std::cerr << problem << std::endl;
      return;
    }
    if (const char* problem = PinProblem(values.pin)) {
      std::cerr << problem << std::endl;
      return;
    }
    values.baudText = o->newBaud;
    values.autoBind = o->autoBind == "on";
    values.font12x24 = o->font == "12x24";
    values.bold = o->bold == "on";
    values.reverse = o->reverse == "on";
    Link* link = ctx.PrepareLink();
    if (!link || !OpenLinkOrSay(*link)) return;
    FixedParamSource source(values, CurrentTerminalUi()->PageLog());
    if (!OnSetClicked(*link, source)) {
      std::cerr << texts::kSetStoppedEarly << std::endl;
      return;
    }
    ctx.exitCode = 0;
  });
}

}  // namespace quillon::cli
