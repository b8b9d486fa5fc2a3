#pragma once
// The sending side of the block transfer used for language packs, firmware and logos:
// 1024-byte blocks with block number, CRC-16 or an 8-bit sum (the receiver chooses by its
// start character), ACK / NAK / CAN / EOT handshaking.
#include <atomic>
#include <cstdint>
#include <string>

#include "download/ProgressBar.h"
#include "ports/Link.h"

namespace quillon {

inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t EOT = 0x04;
inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t NAK = 0x15;
inline constexpr std::uint8_t CAN = 0x18;
inline constexpr std::uint8_t CRC_START = 'C';
inline constexpr std::uint8_t END_MARKER = 0x1A;

inline constexpr int kBlockPayload = 1024;
inline constexpr int kCrcBlockSize = kBlockPayload + 5;
inline constexpr int kSumBlockSize = kBlockPayload + 4;

// Negative results of SendBlocks.
inline constexpr int kSendAborted = -1;       // printer cancelled, short write, port exception
inline constexpr int kSendNoStart = -2;       // no start character in 20 reads
inline constexpr int kSendBlockRefused = -4;  // one block refused or unanswered 25 times
inline constexpr int kSendNoEotAck = -5;      // EOT not acknowledged in 10 tries
inline constexpr int kSendCancelled = -6;     // the user cancelled (three CANs were sent)

// Sends `length` bytes of `image` (may be null when length is 0) over the link, with the
// announcing command line (if any) written right after the opening purges: on Linux a write
// returns before its bytes are on the wire, so a line written before the purges could be cut
// short by them. Returns the number of blocks the printer accepted once it acknowledged the
// end, or one of the codes above. `progress` gets SetPos(block number) after each accepted
// block; the caller sets its range. The link's cancel flag stops the transfer at the next
// block boundary. A port exception ends it like any other abort (-1, port closed).
int SendBlocks(Link& link, const std::uint8_t* image, int length, ProgressBar* progress,
               const std::string& announce = std::string());

}  // namespace quillon
