// The entry points through which the core loads the BlueZ backend, the one part of the
// command-line program that needs Qt.
#include <QCoreApplication>

#include "ports/bluetooth/bluez/BlueZStack.h"

namespace {

// Qt DBus needs an application object. The desktop program has one; the CLI gets one here,
// on the thread that first uses Bluetooth, and keeps it to the end like the stack.
void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "quillon";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quillon_bluetooth_stack_version() {
  return quillon::kBluetoothStackVersion;
}

extern "C" __attribute__((visibility("default"))) quillon::IBluetoothStack* quillon_bluetooth_stack() {
  EnsureApplication();
  static quillon::BlueZStack* stack = new quillon::BlueZStack();
  return stack;
}
