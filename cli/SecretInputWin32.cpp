#include "cli/SecretInput.h"

#include <windows.h>

#include <iostream>

namespace quillon::cli {
namespace {

HANDLE g_input = INVALID_HANDLE_VALUE;
DWORD g_savedMode = 0;

// A console left without echo would hide everything typed afterwards.
BOOL WINAPI RestoreEcho(DWORD) {
  ::SetConsoleMode(g_input, g_savedMode);
  return FALSE;  // the process ends as it would have
}

}  // namespace

bool ReadSecretLine(const char* prompt, std::string& line) {
  g_input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!::GetConsoleMode(g_input, &g_savedMode)) return false;
  ::SetConsoleCtrlHandler(RestoreEcho, TRUE);
  // Echo goes off before the prompt shows, so nothing typed after it is ever echoed.
  ::SetConsoleMode(g_input, g_savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::cerr << prompt << std::flush;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  ::SetConsoleMode(g_input, g_savedMode);
  ::SetConsoleCtrlHandler(RestoreEcho, FALSE);
  std::cerr << std::endl;  // the Enter key was not echoed either
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return read || !line.empty();
}

}  // namespace quillon::cli
