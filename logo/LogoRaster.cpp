#include "logo/LogoRaster.h"

namespace quillon {
namespace {

bool Consistent(const BmpPixels& image) {
  return image.width > 0 && image.height > 0 && image.width % 8 == 0 && image.stride >= image.width * 3 &&
         image.pixels.size() >= static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height);
}

}  // namespace

void ThresholdPixels(BmpPixels& image) {
  if (!Consistent(image)) return;
  for (int row = 0; row < image.height; ++row) {
    std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(row) * image.stride;
    for (int x = 0; x < image.width; ++x, p += 3) {
      const std::uint8_t v = IsLogoBlack(p[0], p[1], p[2]) ? 0 : 255;
      p[0] = p[1] = p[2] = v;
    }
  }
}

std::vector<std::uint8_t> PackLogoRaster(const BmpPixels& image) {
  if (!Consistent(image)) return {};
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) / 8;
  std::vector<std::uint8_t> raster(rowBytes * static_cast<std::size_t>(image.height), 0);
  for (int y = 0; y < image.height; ++y) {
    // The pixel array is bottom-up; the raster starts with the picture's top row.
    const std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(image.height - 1 - y) * image.stride;
    std::uint8_t* out = raster.data() + static_cast<std::size_t>(y) * rowBytes;
    // Shifting each dot in from the right puts the leftmost one in the high bit, without a branch.
    for (std::size_t i = 0; i < rowBytes; ++i) {
      unsigned byte = 0;
      for (int bit = 0; bit < 8; ++bit, p += 3) byte = (byte << 1) | (IsLogoBlack(p[0], p[1], p[2]) ? 1u : 0u);
      out[i] = static_cast<std::uint8_t>(byte);
    }
  }
  return raster;
}

void DrawLogoRaster(const std::vector<std::uint8_t>& raster, int width, int height, const LogoPixelSetter& set) {
  if (width <= 0 || height <= 0 || width % 8 != 0) return;
  const std::size_t rowBytes = static_cast<std::size_t>(width) / 8;
  if (raster.size() < rowBytes * static_cast<std::size_t>(height)) return;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = raster.data() + static_cast<std::size_t>(y) * rowBytes;
    for (std::size_t i = 0; i < rowBytes; ++i)
      for (int n = 7; n >= 0; --n) set(static_cast<int>(i * 8) + 7 - n, y, (row[i] >> n) & 1 ? 0x000000u : 0xFFFFFFu);
  }
}

}  // namespace quillon
