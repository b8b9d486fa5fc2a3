#include "base/Clock.h"
#include "ports/serial/SerialPort.h"
#include "ports/serial/WireTime.h"

namespace quillon {

void CSerialPort::WaitUntilSent(std::chrono::steady_clock::time_point writeBegan, int bytes) {
  if (!IsOpen() || bytes <= 0) return;
  // A UART's driver knows when its last bit is out; a pty has no wire and says so at once,
  // so the line's own pace is waited for as well, on the clock a virtual printer uses too.
  DrainOutput();
  clock::SleepUntil(writeBegan + clock::ScaledPrecise(WireTime(static_cast<std::uint64_t>(bytes), CurrentBaud())));
}

}  // namespace quillon
