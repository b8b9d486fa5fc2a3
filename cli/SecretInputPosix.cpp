#include "cli/SecretInput.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "cli/ExitSignals.h"

namespace quillon::cli {
namespace {

struct termios g_saved {};

// A terminal left without echo would hide everything typed afterwards in the shell.
void RestoreTerminal(int) { ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved); }

}  // namespace

bool ReadSecretLine(const char* prompt, std::string& line) {
  if (::tcgetattr(STDIN_FILENO, &g_saved) != 0) return false;
  // The read would not end by itself: a signal ends the program here and now.
  ScopedEndAtOnce restoreOnSignal(RestoreTerminal);

  struct termios quiet = g_saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;  // the Enter key still ends the line on screen
  // Echo goes off before the prompt shows, so nothing typed after it is ever echoed; and
  // nothing already typed is thrown away.
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &quiet);
  std::cerr << prompt << std::flush;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved);

  if (!line.empty() && line.back() == '\r') line.pop_back();
  return read || !line.empty();
}

}  // namespace quillon::cli
