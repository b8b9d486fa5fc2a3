// Linux: the program speaks the user's locale, as it did when it made a Qt application object
// at start; Qt itself is loaded only with the Bluetooth backend, which brings its own. The
// command line's bytes are taken as they are.
#include <unistd.h>

#include <clocale>

#include "cli/PlatformApp.h"

namespace quillon::cli {

bool ErrorsRedrawInPlace() { return ::isatty(STDERR_FILENO) == 1; }

struct PlatformApp::State {
  int argc;
  char** argv;
};

PlatformApp::PlatformApp(int argc, char** argv) : state_(std::make_unique<State>(State{argc, argv})) {
  std::setlocale(LC_ALL, "");
}

PlatformApp::~PlatformApp() = default;

int PlatformApp::ArgumentCount() const { return state_->argc; }

const char* const* PlatformApp::Arguments() const { return state_->argv; }

}  // namespace quillon::cli
