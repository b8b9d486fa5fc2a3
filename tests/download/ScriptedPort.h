#pragma once
// An in-memory port whose printer answers from a script: each read takes the next entry
// (a byte, or kSilence for a read that times out); an empty script is a silent printer, or
// one that says `afterScript` for ever. Every write is recorded, and the port can be told to
// fail the way a serial port fails. Under the clock's manual time a read takes time as a
// serial port's would: a byte 1 ms, a time-out its whole total time-out.
#include <cerrno>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

#include "base/Clock.h"
#include "ports/VirtualPort.h"
#include "ports/serial/SerialException.h"

namespace quillon::test {

class ScriptedPort : public CVirtualPort {
 public:
  static constexpr int kSilence = -1;

  using CVirtualPort::Open;
  using CVirtualPort::Read;
  using CVirtualPort::Write;

  void Answer(std::initializer_list<int> replies) { script.insert(script.end(), replies); }
  void AnswerTimes(int reply, int times) { script.insert(script.end(), static_cast<std::size_t>(times), reply); }

  void Open(const std::string&, std::uint32_t, Parity, std::uint8_t, StopBits, FlowControl, bool) override {
    open = true;
  }
  bool IsOpen() const override { return open; }
  int Read(void* buffer, int count, int) override {
    ++reads;
    readCounts.push_back(count);
    int next = afterScript;
    if (!script.empty()) {
      next = script.front();
      script.pop_front();
    }
    if (count < 1 || next == kSilence) {
      if (clock::ManualTime()) clock::AdvanceMs(clock::ScaledMs(TotalReadTimeoutMs(count)));
      return 0;
    }
    if (clock::ManualTime()) clock::AdvanceMs(1);
    *static_cast<std::uint8_t*>(buffer) = static_cast<std::uint8_t>(next);
    return 1;
  }
  int Write(const void* data, int count) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (static_cast<int>(writes.size()) + 1 == throwOnWrite) ThrowSerialException(EIO);
    writes.emplace_back(bytes, bytes + count);
    purgesAtWrite.push_back(receivePurges + transmitPurges);
    if (static_cast<int>(writes.size()) == shortWrite) return count - 1;
    return count;
  }
  void PurgeReceive() override {
    ++receivePurges;
    if (receivePurges == throwOnReceivePurge) ThrowSerialException(EIO);
  }
  void PurgeTransmit() override { ++transmitPurges; }
  void CancelPendingIo() override { ++cancels; }
  void Close() override {
    open = false;
    ++closes;
  }
  void SetTimeouts(const CommTimeouts& t) override { timeouts.push_back(t); }

  int TotalReadTimeoutMs(int count) const {
    if (timeouts.empty()) return 0;
    const CommTimeouts& t = timeouts.back();
    return static_cast<int>(t.ReadTotalTimeoutMultiplier) * count + static_cast<int>(t.ReadTotalTimeoutConstant);
  }

  std::deque<int> script;
  int afterScript = kSilence;  // the answer to every read once the script is used up
  std::vector<std::vector<std::uint8_t>> writes;
  std::vector<CommTimeouts> timeouts;
  std::vector<int> readCounts;
  std::vector<int> purgesAtWrite;  // receive and transmit purges done before each write
  int reads = 0, receivePurges = 0, transmitPurges = 0, cancels = 0, closes = 0;
  bool open = true;
  int throwOnWrite = 0;         // 1-based write that raises a port exception
  int shortWrite = 0;           // 1-based write that reports one byte less
  int throwOnReceivePurge = 0;  // 1-based receive purge that raises a port exception
};

}  // namespace quillon::test
