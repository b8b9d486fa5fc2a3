/*
 * Unpacks a one-bit raster into one callback per dot, after checking that the size fits the data.
 */
#include "logo/LogoRaster.h"

namespace quillon {

void DrawLogoRaster(const std::vector<std::uint8_t>& raster, int width, int height, const LogoPixelSetter& set) {
  if (width <= 0 || height <= 0 || width % 8 != 0) return;
  const std::size_t rowBytes = static_cast<std::size_t>(width) / 8;
  if (raster.size() < rowBytes * static_cast<std::size_t>(height)) return;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = raster.data() + static_cast<std::size_t>(y) * rowBytes;
    // Bit 7 is the leftmost dot: for i = 1, bits 7 to 0 go to x = 8 to 15.
    for (std::size_t i = 0; i < rowBytes; ++i)
      for (int n = 7; n >= 0; --n) set(static_cast<int>(i * 8) + 7 - n, y, (row[i] >> n) & 1 ? 0x000000u : 0xFFFFFFu);
  }
}

}  // namespace quillon
