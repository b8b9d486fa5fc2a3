// Linux: the Bluetooth link talks to BlueZ through Qt DBus, whose callbacks need the
// application object.
#include <QCoreApplication>

#include "cli/PlatformApp.h"

namespace quillon::cli {

struct PlatformApp::State {
  State(int& argc, char** argv) : app(argc, argv) {}
  QCoreApplication app;
};

PlatformApp::PlatformApp(int& argc, char** argv) : state_(std::make_unique<State>(argc, argv)) {}

PlatformApp::~PlatformApp() = default;

}  // namespace quillon::cli
