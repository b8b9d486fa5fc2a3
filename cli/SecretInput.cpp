#include "cli/SecretInput.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <iostream>

namespace quillon::cli {
namespace {

struct termios g_saved {};
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A terminal left without echo would hide everything typed afterwards in the shell.
void RestoreAndDie(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

bool ReadSecretLine(const char* prompt, std::string& line) {
  if (::tcgetattr(STDIN_FILENO, &g_saved) != 0) return false;
  std::array<struct sigaction, kEndingSignals.size()> previous{};
  struct sigaction restore {};
  restore.sa_handler = RestoreAndDie;
  sigemptyset(&restore.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) ::sigaction(kEndingSignals[i], &restore, &previous[i]);

  struct termios quiet = g_saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;  // the Enter key still ends the line on screen
  // Echo goes off before the prompt shows, so nothing typed after it is ever echoed; and
  // nothing already typed is thrown away.
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &quiet);
  std::cerr << prompt << std::flush;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved);

  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) ::sigaction(kEndingSignals[i], &previous[i], nullptr);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return read || !line.empty();
}

}  // namespace quillon::cli
