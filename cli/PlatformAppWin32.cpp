// Windows: main's arguments come in the ANSI code page, which cannot hold most of the names
// a user may type (a Chinese file name on a Western Windows, "Café" on a Chinese one); the
// wide command line holds them all and is turned into UTF-8 once, here. Our texts are UTF-8
// too: the console shows them right only with its output code page set so, and gets its own
// back at the end.
#include "cli/PlatformApp.h"

#include <windows.h>
// After windows.h: it needs its types.
#include <shellapi.h>

#include <string>
#include <vector>

#include "base/Utf16Win32.h"

namespace quillon::cli {

struct PlatformApp::State {
  UINT outputCodePage = 0;
  std::vector<std::string> arguments;
  std::vector<const char*> argv;
};

PlatformApp::PlatformApp(int argc, char** argv) : state_(std::make_unique<State>()) {
  int count = 0;
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) state_->arguments.push_back(Utf8FromUtf16(wide[i]));
    ::LocalFree(wide);
  } else {
    state_->arguments.assign(argv, argv + argc);
  }
  for (const std::string& argument : state_->arguments) state_->argv.push_back(argument.c_str());
  state_->argv.push_back(nullptr);
  state_->outputCodePage = ::GetConsoleOutputCP();
  if (state_->outputCodePage != 0) ::SetConsoleOutputCP(CP_UTF8);
}

PlatformApp::~PlatformApp() {
  if (state_->outputCodePage != 0) ::SetConsoleOutputCP(state_->outputCodePage);
}

int PlatformApp::ArgumentCount() const { return static_cast<int>(state_->arguments.size()); }

const char* const* PlatformApp::Arguments() const { return state_->argv.data(); }

}  // namespace quillon::cli
