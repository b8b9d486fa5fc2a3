/*
 * Derives a logo's dot width from its raster length and writes it as a PNG.
 */
#include "sim/LogoPng.h"

#include "logo/RasterPng.h"

namespace quillon::sim {

int LogoWidthFor(std::size_t rasterBytes) {
  if (rasterBytes == 0) return 0;
  // Tested first, so 240 bytes, which divide by both, become five rows of 384 dots.
  if (rasterBytes % 48 == 0) return 384;
  if (rasterBytes % 80 == 0) return 640;
  return 0;
}

bool WriteLogoPng(const std::string& path, const std::vector<std::uint8_t>& raster) {
  const int width = LogoWidthFor(raster.size());
  if (width == 0) return false;
  return WriteRasterPng(path, raster, width, static_cast<int>(raster.size() / static_cast<std::size_t>(width / 8)));
}

}  // namespace quillon::sim
