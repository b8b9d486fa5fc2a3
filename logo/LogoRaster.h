#pragma once
// The printer's stored-logo raster: rows from the top, width / 8 bytes a row with no padding,
// the most significant bit the leftmost dot, 1 a black dot, no header of any kind.
#include <cstdint>
#include <functional>
#include <vector>

namespace quillon {

// Calls set(x, y, colour) once per dot of the raster, y = 0 the top row, colour 0x000000 for a
// black dot and 0xFFFFFF for white. Draws nothing when the raster is too short for the size.
using LogoPixelSetter = std::function<void(int x, int y, std::uint32_t colour)>;
void DrawLogoRaster(const std::vector<std::uint8_t>& raster, int width, int height, const LogoPixelSetter& set);

}  // namespace quillon
