// quillon-cli bt scan: a live search for printers with the configured Bluetooth name.
#include <iostream>

#include "base/AppConfig.h"
#include "base/TextFormat.h"
#include "base/UserInterface.h"
#include "cli/CliContext.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "ports/PortTexts.h"
#include "ports/bluetooth/BlueTooth.h"
#include "ports/bluetooth/BtAddress.h"
#include "ports/bluetooth/BthPort.h"

namespace quillon::cli {

void SetUpBtCommand(CLI::App& app, CliContext& ctx) {
  auto* bt = app.add_subcommand("bt", "Bluetooth printers");
  bt->require_subcommand(1);
  auto* scan = bt->add_subcommand("scan", "Search for printers with the configured name; list name and address");
  scan->callback([&ctx] {
    ctx.exitCode = 1;
    // The order matters: the configuration is loaded first, and Bluetooth is not tried when that
    // fails. The printer name used below comes from that configuration.
    if (!ctx.LoadConfiguration() || !ctx.LoadBluetooth()) return;
    CBlueTooth discovery;
    discovery.SetPrinterName(g_appConfig.szBtDevName);
    if (discovery.FindRadios() == 0) {
      Ui().ShowMessage(texts::kNoRadio);
      return;
    }
    // An inquiry length counts in units of 1.28 seconds, hence 128 / 100. The division drops the
    // fraction, so a multiplier of 5 would be told as 6 seconds.
    std::cerr << texts::kBtSearchingForLead << g_appConfig.szBtDevName
              << FormatText(texts::kBtSearchTimeFormat, CBTHPort::kRefreshInquiryMultiplier * 128 / 100) << std::endl;
    CBTHPort::ShowWaitCursor(true);
    // Only the first radio is searched, even when several are found; the check above ensures there
    // is one.
    const int found =
        discovery.InquireDevices(discovery.Radios().front(), BtSearchFlags{}, CBTHPort::kRefreshInquiryMultiplier);
    CBTHPort::ShowWaitCursor(false);
    if (found < 1) {
      Ui().ShowMessage(texts::kNoDevice);
      return;
    }
    // Results alone go to stdout, one tab-separated name and address per line, so a script can
    // read them without the progress text.
    for (const RemoteDev& device : discovery.Devices())
      std::cout << device.name << "\t" << FormatBtAddress(device.address) << "\n";
    ctx.exitCode = 0;
  });
}

}  // namespace quillon::cli
