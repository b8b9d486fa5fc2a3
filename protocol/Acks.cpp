#include "protocol/Acks.h"

#include <array>
#include <cstring>

#include "base/Clock.h"
#include "base/LogLine.h"
#include "base/TextFormat.h"
#include "ports/VirtualPort.h"
#include "protocol/ProtocolTexts.h"

namespace quillon {
namespace {

// Only this much of the buffer is cleared before a read; replies are far shorter.
constexpr std::size_t kAckClearedBytes = 100;

std::string TextOf(const char* buffer, std::size_t size) { return std::string(buffer, ::strnlen(buffer, size)); }

}  // namespace

bool ReplyHasOk(const std::string& reply) { return reply.find("OK") != std::string::npos; }

SerialAck ReadSerialAck(CVirtualPort& port, AckStep step, LogBox* pageLog) {
  std::array<char, kAckClearedBytes + 1> buffer{};  // one zero beyond the longest read
  clock::SleepMs(100);
  std::uint32_t errors = 0;
  port.ClearErrors(errors);
  const bool traced = step != AckStep::AutoBind;
  if (traced) AppendLogLine(texts::kTryReadAck, step == AckStep::Pin ? pageLog : nullptr);
  if (step == AckStep::SetTime) clock::SleepMs(100);
  const int wanted = step == AckStep::ChangeBaud ? 10 : 4;
  SerialAck ack;
  ack.count = port.Read(buffer.data(), wanted, 0);
  ack.reply = TextOf(buffer.data(), buffer.size());
  if (traced) AppendLogLine(FormatText(texts::kReadFromComFormat, ack.reply.c_str()));
  ack.ok = ack.count > 0 && ReplyHasOk(ack.reply);
  return ack;
}

bool ReadDeviceAck(CVirtualPort& port, LogBox* pageLog) {
  std::array<char, kAckClearedBytes + 1> buffer{};
  clock::SleepMs(500);
  std::uint32_t errors = 0;
  port.ClearErrors(errors);
  for (int attempt = 0; attempt < 10; ++attempt) {
    // A link that is down answers -1: that is no reply either.
    if (port.Read(buffer.data(), 4, 0) <= 0) {
      AppendLogLine(texts::kReadDeviceFailed, pageLog);
      return false;
    }
    if (ReplyHasOk(TextOf(buffer.data(), buffer.size()))) return true;
  }
  return false;
}

}  // namespace quillon
