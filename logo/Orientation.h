#pragma once
// Which way up a camera meant its picture: the Exif orientation tag, and turning a picture so.
#include <cstdint>
#include <span>
#include <string>

#include "logo/Picture.h"

namespace quillon {

// The orientation (1 to 8, as Exif numbers them) in an Exif block, the TIFF structure that
// follows "Exif\0\0"; 1, upright as stored, when the block gives none or is damaged.
int ExifOrientation(std::span<const std::uint8_t> tiff);

// The same from a JPEG APP1 segment's data, which begins with "Exif\0\0" when it holds one.
int ExifSegmentOrientation(std::span<const std::uint8_t> segment);

// Hands the picture over turned upright for its orientation: announced with the turned size
// first, then row by row. Orientations 5 to 8 swap width and height.
std::string SendTurned(const Picture& picture, int orientation, PictureRows& rows);

}  // namespace quillon
