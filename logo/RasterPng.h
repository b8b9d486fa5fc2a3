#pragma once
// A logo raster as a PNG a person can look at: one pixel per dot, black where the printer
// prints, one bit a pixel so the file stays small.
#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// Writes the raster (rows from the top, width / 8 bytes a row, most significant bit leftmost,
// 1 = black). False, with the reason in *error when given, if the sizes do not fit the raster
// or the file cannot be written.
bool WriteRasterPng(const std::string& path, const std::vector<std::uint8_t>& raster, int width, int height,
                    std::string* error = nullptr);

}  // namespace quillon
