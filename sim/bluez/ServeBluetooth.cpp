/*
 * Runs the virtual printers on their Bluetooth controllers from setup to shutdown. The bus, the
 * management socket and the pairing agent come first, because each printer is handed all three;
 * then one loop waits for a stop signal or for the last printer to be gone. A setup step that
 * fails ends it with 1.
 */
#include "sim/bluez/ServeBluetooth.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "ports/bluetooth/BtAddress.h"
#include "ports/bluetooth/bluez/BlueZBus.h"
#include "sim/bluez/BluetoothPrinter.h"
#include "sim/bluez/ManagementSocket.h"
#include "sim/bluez/PrinterAgent.h"

namespace quillon::sim {

std::string StatePathFor(const std::string& statePath, const std::string& controller, bool several) {
  if (statePath.empty() || !several) return statePath;
  const std::filesystem::path path(statePath);
  // "/tmp/p.state" on hci1 becomes "/tmp/p-hci1.state".
  return (path.parent_path() / (path.stem().string() + "-" + controller + path.extension().string())).string();
}

int ServeBluetooth(const Options& options, const sigset_t& stopSignals) {
  // QCoreApplication keeps references to argc and argv, so both must outlive app.
  int argc = 1;
  char name[] = "quillon-vprinter";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  BlueZBus bus({});
  if (!bus.Connected()) {
    std::cerr << "quillon-vprinter: no D-Bus system bus (" << bus.LastError() << ")" << std::endl;
    return 1;
  }
  ManagementSocket management;
  if (!management.Ok()) {
    std::cerr << "quillon-vprinter: cannot set the controllers up for PIN pairing: " << management.Why() << std::endl;
    return 1;
  }
  // BlueZ asks its default agent for the PIN of a pairing that a PC starts.
  auto* agent = new PrinterAgent();
  const QString agentPath = QStringLiteral("/org/quillon/vprinter/agent");
  bus.Export(agentPath, agent);
  const QVariant agentObject = QVariant::fromValue(QDBusObjectPath(agentPath));
  // The second call is made only if the first succeeds, as BlueZ makes only a registered agent the
  // default.
  if (IsErrorReply(bus.Call(kBluezManagerPath, kBluezAgentManagerIface, QStringLiteral("RegisterAgent"),
                            {agentObject, QStringLiteral("KeyboardDisplay")})) ||
      IsErrorReply(
          bus.Call(kBluezManagerPath, kBluezAgentManagerIface, QStringLiteral("RequestDefaultAgent"), {agentObject}))) {
    std::cerr << "quillon-vprinter: BlueZ would not take the printers' pairing agent" << std::endl;
    return 1;
  }

  // Declared after the bus and the management socket, so the printers are destroyed before them,
  // also when a later controller fails.
  std::vector<std::unique_ptr<BluetoothPrinter>> printers;
  try {
    for (const std::string& controller : options.controllers) {
      Options own = options;
      own.statePath = StatePathFor(options.statePath, controller, options.controllers.size() > 1);
      printers.push_back(std::make_unique<BluetoothPrinter>(bus, management, *agent, controller, own));
      std::cout << "bt:" << FormatBtAddress(printers.back()->Address()) << std::endl;
      std::cerr << "quillon-vprinter: " << controller << " is \"" << options.btName << "\" at "
                << FormatBtAddress(printers.back()->Address()) << " (Ctrl-C ends)" << std::endl;
    }
  } catch (const std::exception& e) {
    std::cerr << "quillon-vprinter: " << e.what() << std::endl;
    return 1;
  }
  const timespec tick{0, 100 * 1000 * 1000};
  for (;;) {
    // A timeout gives -1, and the printers are then looked at, about every 100 ms. The caller must
    // have blocked these signals, or their default action would end the program before the
    // printers' destructors run.
    if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) break;
    if (std::all_of(printers.begin(), printers.end(), [](const auto& p) { return p->IsGone(); })) break;
  }
  return 0;
}

}  // namespace quillon::sim
