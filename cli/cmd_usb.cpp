// quillon-cli usb rule: the udev rule for the configured printer, ready for
//   quillon-cli usb rule | sudo tee /etc/udev/rules.d/60-quillon.rules
#include <iostream>

#include "base/AppConfig.h"
#include "base/TextFormat.h"
#include "cli/CliContext.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "ports/hid/UdevRule.h"

namespace quillon::cli {

void SetUpUsbCommand(CLI::App& app, CliContext& ctx) {
  auto* usb = app.add_subcommand("usb", "USB access on Linux");
  usb->require_subcommand(1);
  auto* rule = usb->add_subcommand("rule", "Print the udev rule that gives you access to the configured printer");
  rule->callback([&ctx] {
    ctx.exitCode = 1;
    if (!ctx.LoadConfiguration()) return;
    const std::uint32_t vid = g_appConfig.nVid;
    const std::uint32_t pid = g_appConfig.nPid;
    // UTF-8 whatever the system's narrow code page: a folder may be named in Chinese.
    const auto source = g_appConfig.sourceFile.u8string();
    const std::string from =
        source.empty() ? std::string(texts::kNoConfigFileFound) : std::string(source.begin(), source.end());
    const char* vidText = g_appConfig.szVidText.c_str();
    const char* pidText = g_appConfig.szPidText.c_str();
    // 0 is what a missing key gives; above FFFF no device can match.
    if (vid == 0 || pid == 0 || vid > 0xFFFF || pid > 0xFFFF) {
      std::cerr << FormatText(texts::kNoUsableUsbIdsFormat, vidText, pidText, from.c_str()) << std::endl;
      return;
    }
    std::cout << FormatText(texts::kUdevRuleHeaderFormat, vidText, pidText, from.c_str())
              << HidrawUdevRule(static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid));
    ctx.exitCode = 0;
  });
}

}  // namespace quillon::cli
