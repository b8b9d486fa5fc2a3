// quillon-vprinter: a virtual mini printer on a pseudo-terminal (or a USB device, or a
// Bluetooth controller), for trying and testing the tool without hardware.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>

#include "base/AppConfig.h"
#include "ports/serial/VirtualPrinterAnnouncements.h"
#include "sim/ProgramArgs.h"
#include "sim/UhidPrinter.h"
#include "sim/VirtualPrinter.h"
#include "sim/bluez/ServeBluetooth.h"

namespace {

// IDs not given on the command line come from the configuration, as the USB link takes them.
bool FillUsbIds(quillon::sim::Options& options) {
  using quillon::g_appConfig;
  if (options.vendorId == 0 || options.productId == 0) quillon::LoadAppConfig();
  if (options.vendorId == 0 && g_appConfig.nVid > 0 && g_appConfig.nVid <= 0xFFFF)
    options.vendorId = static_cast<std::uint16_t>(g_appConfig.nVid);
  if (options.productId == 0 && g_appConfig.nPid > 0 && g_appConfig.nPid <= 0xFFFF)
    options.productId = static_cast<std::uint16_t>(g_appConfig.nPid);
  return options.vendorId != 0 && options.productId != 0;
}

// The module's name and PIN, when not given, are the configuration's, as the link takes them.
void FillBluetoothIdentity(quillon::sim::Options& options) {
  if (!options.btName.empty() && !options.btPin.empty()) return;
  quillon::LoadAppConfig();
  if (options.btName.empty()) options.btName = quillon::g_appConfig.szBtDevName;
  if (options.btPin.empty()) options.btPin = quillon::g_appConfig.szPairPin;
}

// Until a stop signal, or until the device is gone (a pulled cable ends the printer too).
int ServeUsb(const quillon::sim::Options& options, const sigset_t& stopSignals) {
  quillon::sim::UhidPrinter printer(options);
  char ids[32];
  std::snprintf(ids, sizeof ids, "usb:%04X:%04X", options.vendorId, options.productId);
  std::cout << ids << std::endl;
  std::cerr << "quillon-vprinter: a USB device " << ids << " (Ctrl-C ends)" << std::endl;
  const timespec tick{0, 100 * 1000 * 1000};
  for (;;) {
    if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) break;
    if (printer.IsGone()) {
      std::cerr << "quillon-vprinter: unplugged" << std::endl;
      break;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillon::sim;
  Options options;
  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& a : args) {
    if (a == "-h" || a == "--help") {
      std::cout << kProgramUsage;
      return 0;
    }
  }
  if (!ParseProgramArgs(args, options, error)) {
    std::cerr << "quillon-vprinter: " << error << '\n' << kProgramUsage;
    return 2;
  }

  // Blocked before any thread starts, so that only the wait below takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  if (options.hid && !FillUsbIds(options)) {
    std::cerr << "quillon-vprinter: no USB vendor and product IDs configured: give --vid and --pid" << std::endl;
    return 2;
  }

  if (options.bluetooth) {
    FillBluetoothIdentity(options);
    return ServeBluetooth(options, stopSignals);
  }

  try {
    if (options.hid) return ServeUsb(options, stopSignals);
    PtyPrinter printer(options);
    // Lets `quillon-cli ports` and the desktop list this printer while it runs.
    quillon::AnnouncementFile announcement;
    if (std::string why; !announcement.Write(printer.SlavePath(), why))
      std::cerr << "quillon-vprinter: not listed among the ports (" << why << ")" << std::endl;
    std::cout << printer.SlavePath() << std::endl;
    std::cerr << "quillon-vprinter: serving on " << printer.SlavePath() << " (Ctrl-C ends)" << std::endl;
    const timespec tick{0, 200 * 1000 * 1000};
    for (;;) {
      if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) break;
      // After a hang-up the pty is gone and its name may go to someone else's terminal.
      if (printer.Printer().HasHungUp()) {
        std::cerr << "quillon-vprinter: hung up" << std::endl;
        break;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "quillon-vprinter: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
