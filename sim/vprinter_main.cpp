// quillon-vprinter: a virtual mini printer on a pseudo-terminal, for trying and testing the
// tool without hardware.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>

#include "ports/serial/VirtualPrinterAnnouncements.h"
#include "sim/ProgramArgs.h"
#include "sim/VirtualPrinter.h"

int main(int argc, char** argv) {
  using namespace quillon::sim;
  Options options;
  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& a : args) {
    if (a == "-h" || a == "--help") {
      std::cout << kProgramUsage;
      return 0;
    }
  }
  if (!ParseProgramArgs(args, options, error)) {
    std::cerr << "quillon-vprinter: " << error << '\n' << kProgramUsage;
    return 2;
  }

  // Blocked before any thread starts, so that only the wait below takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    PtyPrinter printer(options);
    // Lets `quillon-cli ports` and the desktop list this printer while it runs.
    quillon::AnnouncementFile announcement;
    if (std::string why; !announcement.Write(printer.SlavePath(), why))
      std::cerr << "quillon-vprinter: not listed among the ports (" << why << ")" << std::endl;
    std::cout << printer.SlavePath() << std::endl;
    std::cerr << "quillon-vprinter: serving on " << printer.SlavePath() << " (Ctrl-C ends)" << std::endl;
    const timespec tick{0, 200 * 1000 * 1000};
    for (;;) {
      if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) break;
      // After a hang-up the pty is gone and its name may go to someone else's terminal.
      if (printer.Printer().HasHungUp()) {
        std::cerr << "quillon-vprinter: hung up" << std::endl;
        break;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "quillon-vprinter: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
