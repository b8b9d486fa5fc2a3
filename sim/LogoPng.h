#pragma once
// A stored logo as a picture a person can look at: one pixel per dot, black where the printer
// prints.
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::sim {

// The dot width a raster of this length was made for: 384 when it divides by 48 (the narrow
// head), else 640 when it divides by 80; 0 when neither or when empty.
int LogoWidthFor(std::size_t rasterBytes);

// Writes the raster (rows from the top, most significant bit leftmost, 1 = black) as a PNG.
bool WriteLogoPng(const std::string& path, const std::vector<std::uint8_t>& raster);

}  // namespace quillon::sim
