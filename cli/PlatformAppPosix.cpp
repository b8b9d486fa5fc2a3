// Linux: the program speaks the user's locale, as it did when it made a Qt application object
// at start; Qt itself is loaded only with the Bluetooth backend, which brings its own.
#include <clocale>

#include "cli/PlatformApp.h"

namespace quillon::cli {

struct PlatformApp::State {};

PlatformApp::PlatformApp(int&, char**) : state_(std::make_unique<State>()) { std::setlocale(LC_ALL, ""); }

PlatformApp::~PlatformApp() = default;

}  // namespace quillon::cli
