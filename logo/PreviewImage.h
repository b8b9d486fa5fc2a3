#pragma once
// The conversion's stages as pictures to look at, side by side: the picture as read, its dots,
// and the raster as the printer prints it. Plain pixels, so the core can make them off the UI
// thread and any toolkit can show them.
#include <cstdint>
#include <vector>

#include "logo/LogoTones.h"
#include "logo/Picture.h"

namespace quillon {

struct PreviewImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xFFRRGGBB, rows from the top, no padding
};

// The picture as read, laid on white paper where it is transparent.
PreviewImage PictureOnPaper(const Picture& picture);
// Black dots on white paper.
PreviewImage DotsOnPaper(const DotImage& dots);
// What the printer prints from the raster, drawn dot by dot as DrawLogoRaster reads it.
PreviewImage RasterOnPaper(const std::vector<std::uint8_t>& raster, int width, int height);

}  // namespace quillon
