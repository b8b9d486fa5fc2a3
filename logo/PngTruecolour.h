#pragma once
// The common photo PNG (8-bit RGB, opaque, not interlaced) decoded whole with libdeflate, which
// inflates it in about two thirds of zlib's time. Everything else, and every file this path
// finds amiss but for a failed checksum, goes to libspng, so what is refused and why stays
// libspng's answer.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "logo/Picture.h"

namespace quillon {

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// How the rows were handed over: empty when they all were, a refusal (the receiver's, or a
// checksum that failed: no row has then been handed over), or
// nothing when the file is to be read by libspng instead (then no row has been handed over, and
// the receiver has been told the size only if `begun` says so).
struct TruecolourOutcome {
  std::optional<std::string> result;
  bool begun = false;
};

// The refusal for one of libspng's error codes, whichever path found the fault.
std::string PngUnreadable(int spngError);

// For a PNG whose header (already checked by libspng) says 8-bit RGB, not interlaced, and which
// has no transparency chunk.
TruecolourOutcome DecodeTruecolourPngRows(std::span<const std::uint8_t> file, PngHeader header, PictureRows& rows);

}  // namespace quillon
