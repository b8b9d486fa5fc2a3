#pragma once
// Windows and OS/2 BMP files of every depth a painting program writes: 1, 2, 4 and 8 bits with a
// palette (also run-length coded, RLE4 and RLE8), 16 and 32 bits with or without bit fields, 24
// bits. The decoder itself is DecodeBmpPicture in Picture.h; this is what the page's check needs.
#include <cstdint>
#include <optional>
#include <span>

namespace quillon {

// The width a BMP file's header gives, or nothing when the bytes hold no BMP header.
std::optional<std::int64_t> BmpPictureWidth(std::span<const std::uint8_t> head);

}  // namespace quillon
