/*
 * Turns a colour picture, a dot image or a packed raster into 32-bit pixels on white paper. Each
 * conversion starts from Blank, which checks the size against the data at hand and fills in paper,
 * then writes its own pixels. A refused size gives an empty image.
 */
#include "logo/PreviewImage.h"

#include "logo/LogoRaster.h"

namespace quillon {
namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kPaper = 0xFFFFFFFFu;
constexpr std::uint32_t kInk = 0xFF000000u;

// Sized and filled with paper, or empty when the size cannot be one.
PreviewImage Blank(int width, int height, std::size_t available, std::size_t perPixel) {
  PreviewImage out;
  const std::size_t n =
      static_cast<std::size_t>(width > 0 ? width : 0) * static_cast<std::size_t>(height > 0 ? height : 0);
  // A 2 x 2 RGBA picture needs 16 bytes; with fewer, nothing is drawn. Negative sides count as
  // zero.
  if (n == 0 || available < n * perPixel) return out;
  out.width = width;
  out.height = height;
  out.pixels.assign(n, kPaper);
  return out;
}

}  // namespace

PreviewImage PictureOnPaper(const Picture& picture) {
  PreviewImage out = Blank(picture.width, picture.height, picture.rgba.size(), 4);
  const std::uint8_t* p = picture.rgba.data();
  // Alpha 255 keeps the channel and alpha 0 gives 255; adding 127 rounds to nearest, so black at
  // alpha 128 becomes 127.
  for (std::uint32_t& pixel : out.pixels) {
    // Each channel moves toward white by the transparent share, as the grey is judged.
    const auto over = [a = p[3]](unsigned c) { return 255u - ((255u - c) * a + 127u) / 255u; };
    pixel = kOpaque | over(p[0]) << 16 | over(p[1]) << 8 | over(p[2]);
    p += 4;
  }
  return out;
}

PreviewImage DotsOnPaper(const DotImage& dots) {
  PreviewImage out = Blank(dots.width, dots.height, dots.dots.size(), 1);
  const std::uint8_t* d = dots.dots.data();
  for (std::uint32_t& pixel : out.pixels) pixel = *d++ ? kInk : kPaper;
  return out;
}

PreviewImage RasterOnPaper(const std::vector<std::uint8_t>& raster, int width, int height) {
  // Eight dots share a byte, so a row must fill whole bytes.
  if (width % 8 != 0) return {};
  PreviewImage out = Blank(width, height, raster.size() * 8, 1);
  DrawLogoRaster(raster, width, height, [&out](int x, int y, std::uint32_t colour) {
    out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + x] = kOpaque | colour;
  });
  return out;
}

}  // namespace quillon
