#include "download/BlockSender.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/Clock.h"
#include "download/Crc16.h"
#include "download/PortByte.h"
#include "ports/Link.h"
#include "ports/PortError.h"
#include "ports/VirtualPort.h"

namespace quillon {
namespace {

constexpr int kStartReads = 20;
constexpr int kStartReadMs = 2000;
constexpr int kBlockAttempts = 25;
constexpr int kReplyReadMs = 1000;
// A receiver that keeps repeating its start request is skipped over only while the reply to
// a block is still due: a printer that says 'C' for ever has refused the attempt. Each skip
// read waits at most what is left (the serial port up to twice that), so the reply phase of
// an attempt ends within 2 x kReplyWindowMs.
constexpr int kReplyWindowMs = kReplyReadMs;
constexpr int kSettleMs = 100;
constexpr int kEotTries = 10;
constexpr int kEotReadMs = 2000;

// What is left until `due`, in the unscaled milliseconds that ReadPortByte takes.
int UnscaledMsUntil(std::chrono::steady_clock::time_point due) {
  const double left = std::chrono::duration<double, std::milli>(due - clock::Now()).count() / clock::Scale();
  return left <= 0 ? 0 : static_cast<int>(std::max(1.0, std::min(left, 1e9)));
}

using Block = std::array<std::uint8_t, kCrcBlockSize>;

// Builds block `number` from the image bytes at `offset`; returns its size on the wire.
int BuildBlock(Block& block, int number, const std::uint8_t* image, long long length, long long offset, bool crc) {
  block[0] = STX;
  block[1] = static_cast<std::uint8_t>(number & 0xFF);
  block[2] = static_cast<std::uint8_t>(0xFF - block[1]);
  std::uint8_t* payload = block.data() + 3;
  std::memset(payload, 0, kBlockPayload);
  const long long remaining = length - offset;
  const int data = remaining < kBlockPayload ? static_cast<int>(remaining) : kBlockPayload;
  if (data > 0) std::memcpy(payload, image + offset, static_cast<std::size_t>(data));
  if (data < kBlockPayload) payload[data] = END_MARKER;
  if (crc) {
    const std::uint16_t sum = CalcCrc16(payload, kBlockPayload);
    block[3 + kBlockPayload] = static_cast<std::uint8_t>(sum >> 8);
    block[4 + kBlockPayload] = static_cast<std::uint8_t>(sum & 0xFF);
    return kCrcBlockSize;
  }
  std::uint8_t sum = 0;
  for (int i = 0; i < kBlockPayload; ++i) sum = static_cast<std::uint8_t>(sum + payload[i]);
  block[3 + kBlockPayload] = sum;
  return kSumBlockSize;
}

// One transfer on one link; everything it touches is the link's.
class Transfer {
 public:
  Transfer(Link& link, ProgressBar* progress) : link_(link), progress_(progress) {}

  int Run(const std::uint8_t* image, int length, const std::string& announce) {
    CVirtualPort* port = link_.Port();
    if (!port) return kSendAborted;
    port->PurgeReceive();
    port->PurgeTransmit();
    if (!announce.empty()) port->Write(announce.data(), static_cast<int>(announce.size()));

    bool crc = true;
    if (const int result = AwaitStart(crc); result != 0) return result;

    Block block;
    int counter = 1;
    // 64-bit so the offset cannot overflow past the last block of a 2 GiB image.
    for (long long offset = 0; length - offset >= 0; offset += kBlockPayload) {
      const int size = BuildBlock(block, counter, image, length, offset, crc);
      if (const int result = SendOneBlock(block, size); result != 0) return result;
      char text[40];
      std::snprintf(text, sizeof text, "download packet No:%d", counter);
      link_.Trace(text);
      if (progress_) progress_->SetPos(counter);
      ++counter;
    }
    return AwaitEndAck(counter - 1);
  }

 private:
  bool Cancelled() const { return link_.Cancel().load(std::memory_order_relaxed); }
  bool TimedOut() const { return link_.ReadTimeout().load(); }
  std::uint8_t ReadByte(int timeoutMs) { return ReadPortByte(link_, timeoutMs); }

  // A byte formatted with %c into a C string: a NUL byte leaves the text after '=' empty.
  void LogByte(const char* format, std::uint8_t byte) {
    char text[32];
    std::snprintf(text, sizeof text, format, byte);
    link_.Trace(text);
  }

  int SendCanForThree(int result) {
    for (int i = 0; i < 3; ++i) WritePortByte(link_, CAN);
    link_.Trace("Send CAN for 3!");
    return result;
  }

  // After a first CAN: a second one is the printer's cancel, answered with one ACK.
  bool SecondCanCancels() {
    const std::uint8_t next = ReadByte(kReplyReadMs);
    LogByte("recv char=%c", next);
    if (TimedOut() || next != CAN) return false;
    WritePortByte(link_, ACK);
    link_.Trace("Send ACK");
    return true;
  }

  // Waits for the receiver's start request: true = CRC mode, false = checksum mode.
  int AwaitStart(bool& crc) {
    for (int read = 0; read < kStartReads; ++read) {
      if (Cancelled()) return SendCanForThree(kSendCancelled);
      const std::uint8_t byte = ReadByte(kStartReadMs);
      LogByte("recv char=%c", byte);
      if (TimedOut()) continue;
      if (byte == NAK || byte == CRC_START) {
        crc = byte == CRC_START;
        return 0;
      }
      if (byte == CAN && SecondCanCancels()) return kSendAborted;
    }
    return SendCanForThree(kSendNoStart);
  }

  // Up to 25 attempts at one block: 0 when accepted, else a result.
  int SendOneBlock(const Block& block, int size) {
    for (int attempt = 0; attempt < kBlockAttempts; ++attempt) {
      if (Cancelled()) return SendCanForThree(kSendCancelled);
      CVirtualPort* port = link_.Port();
      if (!port) return kSendAborted;
      port->PurgeReceive();
      const auto writeBegan = clock::Now();
      if (port->Write(block.data(), size) != size) {
        link_.Trace("Write COMM error!");
        return kSendAborted;
      }
      // The printer answers once the whole block is in, which at 4800 baud is 2.14 s, longer
      // than the reply window: the window starts when the block has left, not when it was queued.
      port->WaitUntilSent(writeBegan, size);
      clock::SleepMs(kSettleMs);
      const auto due = clock::Now() + clock::Scaled(std::chrono::milliseconds(kReplyWindowMs));
      std::uint8_t reply = ReadByte(kReplyReadMs);
      while (!TimedOut() && reply == CRC_START && !Cancelled()) {
        const int left = UnscaledMsUntil(due);
        if (left <= 0) break;
        reply = ReadByte(std::min(left, kReplyReadMs));
        LogByte("recv %c", reply);
      }
      if (!TimedOut() && reply == ACK) return 0;
      if (!TimedOut() && reply == CAN && SecondCanCancels()) return kSendAborted;
      clock::SleepMs(kSettleMs);
    }
    return SendCanForThree(kSendBlockRefused);
  }

  int AwaitEndAck(int accepted) {
    for (int attempt = 0; attempt < kEotTries; ++attempt) {
      if (Cancelled()) return SendCanForThree(kSendCancelled);
      WritePortByte(link_, EOT);
      link_.Trace("Send EOT");
      const std::uint8_t reply = ReadByte(kEotReadMs);
      LogByte("recv char=%c", reply);
      if (!TimedOut() && reply == ACK) return accepted;
    }
    return kSendNoEotAck;
  }

  Link& link_;
  ProgressBar* progress_;
};

}  // namespace

int SendBlocks(Link& link, const std::uint8_t* image, int length, ProgressBar* progress, const std::string& announce) {
  if (length < 0 || (length > 0 && !image)) return kSendAborted;
  try {
    return Transfer(link, progress).Run(image, length, announce);
  } catch (const PortError&) {
    // The link is in an unknown state: drop it so the next job reopens it cleanly.
    if (CVirtualPort* port = link.Port()) {
      try {
        port->CancelPendingIo();
      } catch (const PortError&) {
      }
      try {
        port->Close();
      } catch (const PortError&) {
      }
    }
    return kSendAborted;
  }
}

}  // namespace quillon
