#include "ports/VirtualPort.h"

namespace quillon {

// The operations a link has no use for do nothing and leave their out-arguments untouched.
void CVirtualPort::Open(const char*, std::uint32_t, Parity, std::uint8_t, StopBits, FlowControl, bool) {}
void CVirtualPort::Read(void*, std::uint32_t, OverlappedIo*, std::uint32_t*) {}
void CVirtualPort::Write(const void*, std::uint32_t, OverlappedIo*, std::uint32_t*) {}
void CVirtualPort::PurgeReceive() {}
void CVirtualPort::PurgeTransmit() {}
void CVirtualPort::CancelPendingIo() {}
void CVirtualPort::Close() {}
void CVirtualPort::GetCommStatus(CommStatus&) {}
void CVirtualPort::ClearErrors(std::uint32_t&) {}
void CVirtualPort::SetTimeouts(const CommTimeouts&) {}
void CVirtualPort::GetLineSettings(LineSettings&) {}
void CVirtualPort::SetLineSettings(const LineSettings&) {}
void CVirtualPort::WaitUntilSent(std::chrono::steady_clock::time_point, int) {}

}  // namespace quillon
