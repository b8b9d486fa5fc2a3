/*
 * Translates line settings to and from the Linux kernel's termios2 record, which holds the rate as
 * a plain number beside the classic speed constants. Reading and writing both begin with TCGETS2;
 * writing then replaces the bits it knows and hands the whole record back with TCSETS2. No state
 * is kept between calls, and failures come back as return values, never as exceptions.
 */
#include "ports/serial/SerialLine.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>

// Declared by hand so that no C library terminal header comes in beside asm/termbits.h.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace quillon::serial_line {
namespace {

// The speed bits for a rate: 115200 gives B115200, while 250000 is not in the table and gives
// BOTHER, which makes the kernel take the number in c_ospeed.
tcflag_t StandardSpeed(std::uint32_t baud) {
  static const struct {
    std::uint32_t baud;
    tcflag_t speed;
  } kSpeeds[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                 {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                 {230400, B230400}, {460800, B460800}, {921600, B921600}};
  for (const auto& s : kSpeeds)
    if (s.baud == baud) return s.speed;
  return BOTHER;
}

}  // namespace

// Fields with no termios counterpart, such as the DSR and DTR ones and the XON/XOFF limits, keep
// what the caller had in them.
int Get(int fd, LineSettings& s) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  s.BaudRate = t.c_ospeed;
  switch (t.c_cflag & CSIZE) {
    case CS5: s.ByteSize = 5; break;
    case CS6: s.ByteSize = 6; break;
    case CS7: s.ByteSize = 7; break;
    default: s.ByteSize = 8; break;
  }
  if (!(t.c_cflag & PARENB)) s.Parity = PARITY_NONE;
  else if (t.c_cflag & CMSPAR) s.Parity = (t.c_cflag & PARODD) ? PARITY_MARK : PARITY_SPACE;
  else s.Parity = (t.c_cflag & PARODD) ? PARITY_ODD : PARITY_EVEN;
  // One flag covers both longer lengths, so one and a half stop bits read back as two.
  s.StopBits = (t.c_cflag & CSTOPB) ? STOPBITS_TWO : STOPBITS_ONE;
  s.OutxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
  s.RtsHandshake = s.OutxCtsFlow;
  s.OutX = (t.c_iflag & IXON) != 0;
  s.InX = (t.c_iflag & IXOFF) != 0;
  s.XonChar = static_cast<char>(t.c_cc[VSTART]);
  s.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
  return 0;
}

int Set(int fd, const LineSettings& s) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  // Raw bytes both ways: the printer speaks binary blocks as well as text lines.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CLOCAL ignores the modem control lines, so a cable without carrier detect still works; CREAD
  // turns the receiver on.
  t.c_cflag |= CREAD | CLOCAL;
  // Every field set below is cleared first, since OR-ing onto old bits would mix two settings.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CBAUD | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // A rate with its own constant is set by it, so that programs reading the line with the
  // classic calls (stty, wine's COM ports) understand it; any other rate through BOTHER.
  const tcflag_t speed = StandardSpeed(s.BaudRate);
  t.c_cflag |= speed;
  t.c_ispeed = t.c_ospeed = s.BaudRate;
  t.c_cflag &= ~static_cast<tcflag_t>(CIBAUD);
  // The input rate has its own bits, IBSHIFT above the output ones; both directions get the same
  // speed.
  t.c_cflag |= speed << IBSHIFT;
  switch (s.ByteSize) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (s.Parity) {
    case PARITY_ODD: t.c_cflag |= PARENB | PARODD; break;
    case PARITY_EVEN: t.c_cflag |= PARENB; break;
    case PARITY_MARK: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case PARITY_SPACE: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (s.StopBits == STOPBITS_TWO || s.StopBits == STOPBITS_ONE_AND_HALF) t.c_cflag |= CSTOPB;
  // Linux offers hardware flow only as RTS/CTS; the DSR and DTR variants have no equivalent.
  if (s.OutxCtsFlow) t.c_cflag |= CRTSCTS;
  if (s.OutX) t.c_iflag |= IXON;
  if (s.InX) t.c_iflag |= IXOFF;
  t.c_cc[VSTART] = static_cast<cc_t>(s.XonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(s.XoffChar);
  // With both at zero a read never waits in the driver; CSerialPort::Read does its waiting in
  // poll.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (ioctl(fd, TCSETS2, &t) != 0) return errno;
  return 0;
}

std::uint32_t CurrentBaud(int fd) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return 0;
  return t.c_ospeed;
}

}  // namespace quillon::serial_line
