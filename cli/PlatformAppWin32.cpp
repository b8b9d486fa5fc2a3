// Windows: our texts are UTF-8 (some carry full-width punctuation); the console shows them
// right only with its output code page set so, and gets its own back at the end.
#include "cli/PlatformApp.h"

#include <windows.h>

namespace quillon::cli {

struct PlatformApp::State {
  UINT outputCodePage = 0;
};

PlatformApp::PlatformApp(int&, char**) : state_(std::make_unique<State>()) {
  state_->outputCodePage = ::GetConsoleOutputCP();
  if (state_->outputCodePage != 0) ::SetConsoleOutputCP(CP_UTF8);
}

PlatformApp::~PlatformApp() {
  if (state_->outputCodePage != 0) ::SetConsoleOutputCP(state_->outputCodePage);
}

}  // namespace quillon::cli
