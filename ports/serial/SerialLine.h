#pragma once
// Line settings through termios2, kept apart because <asm/termbits.h> cannot share a
// translation unit with <termios.h>.
#include "ports/VirtualPort.h"

namespace quillon::serial_line {

// Both return 0 on success, or the errno of the failed call.
int Get(int fd, LineSettings& settings);
int Set(int fd, const LineSettings& settings);
// The output line rate currently set on a terminal (also works on a pty master, which
// shares its termios with the slave); 0 on failure.
std::uint32_t CurrentBaud(int fd);

}  // namespace quillon::serial_line
