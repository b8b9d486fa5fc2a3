#pragma once
// The printer's side of a block transfer: asks for blocks, checks and acknowledges them, and
// keeps the image they carry. It does no I/O of its own; the printer feeds it bytes and the
// passing of time, and sends what it answers.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/PrinterState.h"

namespace quillon::sim {

class BlockReceiver {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Outcome { Running, Stored, Cancelled, GaveUp };

  // kind "font" | "firmware" | "logo"; name and slot as the announcing line carried them.
  BlockReceiver(std::string kind, std::string name, int slot, const Faults& faults);

  // Sends the first start request; call once, when the receiver takes over the line.
  std::string Begin(Clock::time_point now);
  // Returns false when the byte is not part of the transfer (the receiver has finished and
  // the byte belongs to whatever the host sends next). reply gets what to answer.
  bool Feed(std::uint8_t byte, Clock::time_point now, std::string& reply);
  // When OnTimer wants to run next (nothing while the receiver has finished).
  std::optional<Clock::time_point> NextDeadline() const;
  std::string OnTimer(Clock::time_point now);

  Outcome State() const { return outcome_; }
  // The host ended the transfer with its CANs.
  bool CancelledByHost() const { return cancelledByHost_; }
  // Whether the line is the printer's again (finished, and nothing of the transfer lingers).
  bool Finished() const { return phase_ == Phase::Done; }
  // The image, once it has been stored.
  const ReceivedImage& Image() const { return image_; }

  // The data before the end marker: the zero fill after it is dropped, then the marker.
  static std::vector<std::uint8_t> StripEndMarker(std::vector<std::uint8_t> payload);

 private:
  enum class Phase { Requesting, BetweenBlocks, InBlock, Draining, Done };
  std::string OnBlock();
  std::string Answer(std::string reply) const;
  std::string StartRequest() const;
  void Finish(Outcome outcome, Clock::time_point now);
  std::size_t BlockSize() const;

  Faults faults_;
  ReceivedImage image_;
  Phase phase_ = Phase::Requesting;
  Outcome outcome_ = Outcome::Running;
  bool stopped_ = false;  // the stop fault has struck: nothing is answered any more
  int requestsSent_ = 0;
  int expected_ = 1;      // the number of the next new block, counting from 1
  int timesRefused_ = 0;  // how often the faulty block has been refused so far
  bool ackLost_ = false;
  bool lastWasCan_ = false;
  bool cancelledByHost_ = false;
  std::vector<std::uint8_t> block_;
  std::vector<std::uint8_t> payload_;
  Clock::time_point nextRequest_{};
  Clock::time_point lastByte_{};
};

}  // namespace quillon::sim
