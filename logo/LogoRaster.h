#pragma once
// The printer's stored-logo raster: rows from the top, width / 8 bytes a row with no padding,
// the most significant bit the leftmost dot, 1 a black dot, no header of any kind.
#include <cstdint>
#include <functional>
#include <vector>

#include "logo/BmpPixels.h"

namespace quillon {

// Grey levels above this are white, the rest black. Fixed: the printer's logos are made for it.
constexpr int kLogoWhiteAbove = 165;

// Plain integer mean of the three channels (no luminance weights).
constexpr int LogoGrey(std::uint8_t b, std::uint8_t g, std::uint8_t r) { return (b + g + r) / 3; }
constexpr bool IsLogoBlack(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  return LogoGrey(b, g, r) <= kLogoWhiteAbove;
}

// Replaces every pixel by (0,0,0) or (255,255,255), each decided alone.
void ThresholdPixels(BmpPixels& image);

// Packs a thresholded image into the raster; (width * height) / 8 bytes. An image that breaks
// the reader's guarantees gives an empty raster.
std::vector<std::uint8_t> PackLogoRaster(const BmpPixels& image);

// Calls set(x, y, colour) once per dot of the raster, y = 0 the top row, colour 0x000000 for a
// black dot and 0xFFFFFF for white. Draws nothing when the raster is too short for the size.
using LogoPixelSetter = std::function<void(int x, int y, std::uint32_t colour)>;
void DrawLogoRaster(const std::vector<std::uint8_t>& raster, int width, int height, const LogoPixelSetter& set);

}  // namespace quillon
