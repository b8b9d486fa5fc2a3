#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

#include "ports/serial/SerialLine.h"
#include "sim/VirtualPrinter.h"

namespace quillon::sim {

PtyPrinter::PtyPrinter(Options options) {
  const std::uint32_t baud = options.initialBaud;
  printer_ = std::make_unique<VirtualPrinter>(std::move(options));
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    CloseMaster();
    throw std::runtime_error("cannot open a pseudo-terminal");
  }
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    CloseMaster();
    throw std::runtime_error("cannot name the pseudo-terminal");
  }
  slavePath_ = name;
  // The master shares the slave's termios, and they outlive the slave's opens: a fresh pty
  // echoes and cooks, which would mangle the first bytes of a host that opens it.
  LineSettings raw;
  raw.BaudRate = baud;
  serial_line::Set(master_, raw);
  printer_->SetHangUpHandler([this] { CloseMaster(); });
  printer_->Start(master_);
}

PtyPrinter::~PtyPrinter() {
  printer_->Stop();
  CloseMaster();
}

void PtyPrinter::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

}  // namespace quillon::sim
