/*
 * Simulates the receiving end of an XMODEM-style transfer with 1024-byte blocks, including faults
 * it can be told to show. It does no input or output itself: the caller passes in bytes through
 * Feed and calls OnTimer when NextDeadline has passed, and sends whatever reply comes back. The
 * phase moves from Requesting to InBlock and BetweenBlocks, and ends in Done, by way of Draining
 * after a cancel. OnBlock judges each full block, and Finish fixes the outcome and, for a stored
 * transfer, the image data.
 */
#include "sim/BlockReceiver.h"

#include "base/Clock.h"

namespace quillon::sim {
namespace {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kCrcRequest = 'C';
constexpr std::uint8_t kEndMarker = 0x1A;
constexpr std::size_t kPayload = 1024;

constexpr int kRequestIntervalMs = 1000;
constexpr int kMaxRequests = 60;
// A block that stops arriving half-way is dropped and asked for again.
constexpr int kInBlockIdleMs = 1000;
// The sender waits at most a few seconds between its bytes; longer means it has gone.
constexpr int kBetweenBlocksIdleMs = 10000;
// After a cancel the sender still answers with ACK or a third CAN; those are not commands.
constexpr int kDrainQuietMs = 500;

std::chrono::milliseconds Ms(int ms) { return std::chrono::milliseconds(clock::ScaledMs(ms)); }

// CRC-16 with polynomial 0x1021, high bit first, starting from 0. The single byte 0x01 becomes
// 0x0100, reaches 0x8000 after seven shifts, and the eighth gives 0x1021.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t n) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= static_cast<std::uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

}  // namespace

BlockReceiver::BlockReceiver(std::string kind, std::string name, int slot, const Faults& faults) : faults_(faults) {
  image_.kind = std::move(kind);
  image_.name = std::move(name);
  image_.slot = slot;
}

// STX, number and its complement, the payload, then one checksum or two CRC bytes: 1028 or 1029 in
// all.
std::size_t BlockReceiver::BlockSize() const { return 3 + kPayload + (faults_.checksumMode ? 1 : 2); }

std::string BlockReceiver::Begin(Clock::time_point now) {
  lastByte_ = now;
  return OnTimer(now);
}

std::string BlockReceiver::StartRequest() const {
  return std::string(1, static_cast<char>(faults_.checksumMode ? kNak : kCrcRequest));
}

// Once stopped_ is set, replies passed through here become empty while the receiver goes on
// reading.
std::string BlockReceiver::Answer(std::string reply) const { return stopped_ ? std::string() : reply; }

void BlockReceiver::Finish(Outcome outcome, Clock::time_point now) {
  outcome_ = outcome;
  lastByte_ = now;
  if (outcome == Outcome::Stored) image_.data = StripEndMarker(std::move(payload_));
  // Only a cancel drains, so that the sender's closing bytes are swallowed here and not taken for
  // commands.
  phase_ = outcome == Outcome::Cancelled ? Phase::Draining : Phase::Done;
}

// True means the byte was consumed; false leaves it for the caller to handle.
bool BlockReceiver::Feed(std::uint8_t byte, Clock::time_point now, std::string& reply) {
  reply.clear();
  switch (phase_) {
    case Phase::Done: return false;
    case Phase::Draining:
      // The first byte that is neither CAN nor ACK ends the draining and is handed back
      // unconsumed.
      if (byte != kCan && byte != kAck) {
        phase_ = Phase::Done;
        return false;
      }
      lastByte_ = now;
      return true;
    case Phase::InBlock:
      lastByte_ = now;
      block_.push_back(byte);
      if (block_.size() == BlockSize()) {
        // Set before OnBlock, which may put the phase back to Requesting.
        phase_ = Phase::BetweenBlocks;
        reply = OnBlock();
        // OnBlock only marks its own cancel in outcome_; the move to Draining happens here.
        if (outcome_ == Outcome::Cancelled) Finish(Outcome::Cancelled, now);
      }
      return true;
    case Phase::Requesting:
    case Phase::BetweenBlocks: break;
  }
  lastByte_ = now;
  const bool can = byte == kCan;
  // It takes two CANs in a row to cancel; any other byte between them starts the count again.
  // Inside a block 0x18 is plain data and never gets here.
  if (can && lastWasCan_) {
    cancelledByHost_ = true;
    Finish(Outcome::Cancelled, now);
    return true;
  }
  lastWasCan_ = can;
  if (byte == kStx) {
    phase_ = Phase::InBlock;
    // The STX is kept, so the number is at index 1, its complement at 2 and the payload from 3.
    block_.assign(1, kStx);
  } else if (byte == kEot && phase_ == Phase::BetweenBlocks && !stopped_) {
    // With this fault the phase does not change, so each further EOT is refused too, until the
    // host cancels or falls silent.
    if (faults_.neverAckEot) {
      reply.assign(1, static_cast<char>(kNak));
    } else {
      reply.assign(1, static_cast<char>(kAck));
      Finish(Outcome::Stored, now);
    }
  }
  return true;
}

std::string BlockReceiver::OnBlock() {
  if (faults_.startOnly) {
    phase_ = Phase::Requesting;
    return Answer(StartRequest());
  }
  const std::string nak(1, static_cast<char>(kNak));
  const std::string ack(1, static_cast<char>(kAck));
  const std::string cancel(2, static_cast<char>(kCan));
  const std::uint8_t number = block_[1];
  // For block 5 the complement is 0xFA, and 0x05 + 0xFA = 0xFF; any other sum means a damaged
  // header.
  if (static_cast<std::uint8_t>(number + block_[2]) != 0xFF) return Answer(nak);
  const std::uint8_t* payload = block_.data() + 3;
  if (faults_.checksumMode) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kPayload; ++i) sum = static_cast<std::uint8_t>(sum + payload[i]);
    if (sum != block_[3 + kPayload]) return Answer(nak);
  } else {
    const std::uint16_t crc = static_cast<std::uint16_t>(block_[3 + kPayload] << 8 | block_[4 + kPayload]);
    if (crc != Crc16(payload, kPayload)) return Answer(nak);
  }

  // The sender repeats a block whose ACK it did not hear; take it once, answer it again.
  if (expected_ > 1 && number == static_cast<std::uint8_t>(expected_ - 1)) return Answer(ack);
  // The number on the wire is one byte while expected_ keeps counting: block 256 arrives as 0 and
  // block 257 as 1. A number that is neither this nor the previous block's cannot be mended by a
  // repeat, so the transfer is cancelled.
  if (number != static_cast<std::uint8_t>(expected_)) {
    outcome_ = Outcome::Cancelled;
    return Answer(cancel);
  }
  // Set before the block is taken, so this block's own ACK is already withheld.
  if (faults_.stopAtBlock > 0 && expected_ >= faults_.stopAtBlock) stopped_ = true;
  if (faults_.cancelAtBlock == expected_) {
    outcome_ = Outcome::Cancelled;
    return Answer(cancel);
  }
  // Refuses a good block: with nakTimes = 2 it is turned down twice and stored on its third
  // arrival.
  if (faults_.nakBlock == expected_ && timesRefused_ < faults_.nakTimes) {
    ++timesRefused_;
    return Answer(nak);
  }
  payload_.insert(payload_.end(), payload, payload + kPayload);
  const int accepted = expected_++;
  // The block is stored and expected_ has moved on, so the sender's repeat meets the
  // previous-number check above and gets its ACK there.
  if (faults_.loseAckAtBlock == accepted && !ackLost_) {
    ackLost_ = true;
    return std::string();
  }
  return Answer(ack);
}

std::optional<BlockReceiver::Clock::time_point> BlockReceiver::NextDeadline() const {
  switch (phase_) {
    // Requests keep to their own schedule; the other deadlines count from the last byte and move
    // with each one.
    case Phase::Requesting: return nextRequest_;
    case Phase::InBlock: return lastByte_ + Ms(kInBlockIdleMs);
    case Phase::BetweenBlocks: return lastByte_ + Ms(kBetweenBlocksIdleMs);
    case Phase::Draining: return lastByte_ + Ms(kDrainQuietMs);
    case Phase::Done: return std::nullopt;
  }
  return std::nullopt;
}

std::string BlockReceiver::OnTimer(Clock::time_point now) {
  const auto deadline = NextDeadline();
  // An early call does nothing, so the caller need not time it exactly.
  if (!deadline || now < *deadline) return {};
  switch (phase_) {
    case Phase::Requesting:
      // Gives up when the interval after the 60th request has run out; with startOnly the requests
      // go on without end.
      if (requestsSent_ == kMaxRequests && !faults_.startOnly) {
        Finish(Outcome::GaveUp, now);
        return {};
      }
      ++requestsSent_;
      nextRequest_ = now + Ms(kRequestIntervalMs);
      return Answer(StartRequest());
    case Phase::InBlock:
      block_.clear();
      phase_ = Phase::BetweenBlocks;
      // Starts the longer wait between blocks from now, not from the last byte of the dropped
      // block.
      lastByte_ = now;
      return Answer(std::string(1, static_cast<char>(kNak)));
    case Phase::BetweenBlocks: Finish(Outcome::GaveUp, now); return {};
    case Phase::Draining: phase_ = Phase::Done; return {};
    case Phase::Done: return {};
  }
  return {};
}

std::vector<std::uint8_t> BlockReceiver::StripEndMarker(std::vector<std::uint8_t> payload) {
  while (!payload.empty() && payload.back() == 0) payload.pop_back();
  // Removes one marker only, so zeros in front of it survive: 41 00 1A 00 00 becomes 41 00.
  if (!payload.empty() && payload.back() == kEndMarker) payload.pop_back();
  return payload;
}

}  // namespace quillon::sim
