// quillon-cli bt scan: a live search for printers with the configured Bluetooth name.
#include <iostream>

#include "base/AppConfig.h"
#include "base/UserInterface.h"
#include "cli/Commands.h"
#include "cli/CliContext.h"
#include "ports/bluetooth/BlueTooth.h"
#include "ports/bluetooth/BthPort.h"
#include "ports/bluetooth/BtAddress.h"

namespace quillon::cli {

void SetUpBtCommand(CLI::App& app, CliContext& ctx) {
  auto* bt = app.add_subcommand("bt", "Bluetooth printers");
  bt->require_subcommand(1);
  auto* scan = bt->add_subcommand("scan", "Search for printers with the configured name; list name and address");
  scan->callback([&ctx] {
    ctx.exitCode = 1;
    if (!ctx.LoadConfiguration()) return;
    CBlueTooth discovery;
    if (discovery.FindRadios() == 0) {
      Ui().ShowMessage("Local BlueTooth device is not found!");
      return;
    }
    std::cerr << "Searching for \"" << g_appConfig.szBtDevName << "\" (up to "
              << CBTHPort::kRefreshInquiryMultiplier * 128 / 100 << " s)..." << std::endl;
    CBTHPort::ShowWaitCursor(true);
    const int found =
        discovery.InquireDevices(discovery.Radios().front(), BtSearchFlags{}, CBTHPort::kRefreshInquiryMultiplier);
    CBTHPort::ShowWaitCursor(false);
    if (found < 1) {
      Ui().ShowMessage("Not found any BlueTooth device!");
      return;
    }
    for (const RemoteDev& device : discovery.Devices())
      std::cout << device.name << "\t" << FormatBtAddress(device.address) << "\n";
    ctx.exitCode = 0;
  });
}

}  // namespace quillon::cli
