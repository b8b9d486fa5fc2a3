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

namespace {

// A console takes cursor movements only in its virtual terminal mode, which Windows 10 and
// later offer; where it cannot be had the bars give way to lines.
bool g_errorsRedraw = false;

DWORD TakeTerminalMode(HANDLE console) {
  DWORD mode = 0;
  if (!::GetConsoleMode(console, &mode)) return 0;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) {
    g_errorsRedraw = true;
    return 0;
  }
  if (::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    g_errorsRedraw = true;
    return mode;
  }
  return 0;
}

}  // namespace

bool ErrorsRedrawInPlace() { return g_errorsRedraw; }

struct PlatformApp::State {
  UINT outputCodePage = 0;
  DWORD errorsModeBefore = 0;  // 0 when left as it was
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
  state_->errorsModeBefore = TakeTerminalMode(::GetStdHandle(STD_ERROR_HANDLE));
}

PlatformApp::~PlatformApp() {
  if (state_->outputCodePage != 0) ::SetConsoleOutputCP(state_->outputCodePage);
  if (state_->errorsModeBefore != 0) ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), state_->errorsModeBefore);
}

int PlatformApp::ArgumentCount() const { return static_cast<int>(state_->arguments.size()); }

const char* const* PlatformApp::Arguments() const { return state_->argv.data(); }

}  // namespace quillon::cli
