#pragma once
// Reading the pixel array of a 24-bit Windows BMP file, for conversion into a logo raster.
// The reader trusts nothing in the file: every refusal comes back as a message, never as an
// exception or a read outside the data.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillon {

// The largest logo raster we convert. The printer does not report the size of its logo store;
// 256 KiB is far above any logo a receipt carries (a 640-dot logo of 3276 rows is 41 cm long at
// 8 dots/mm), and it bounds what a hostile height in a file can make us allocate.
constexpr std::size_t kMaxLogoRasterBytes = 256 * 1024;

// A picture's pixels as the conversion and the preview use them: blue, green, red per pixel,
// rows stored bottom-up (the first row is the bottom of the picture) whatever the file's order,
// each row `stride` bytes. Produced by the reader, which guarantees width > 0, height > 0,
// width a multiple of 8 and pixels.size() == height * stride.
struct BmpPixels {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  int stride = 0;
  std::size_t byteCount() const { return pixels.size(); }
};

struct BmpReadResult {
  BmpPixels image;    // meaningful only when ok()
  std::string error;  // why the file cannot be converted
  bool ok() const { return error.empty(); }
};

// Reads the file at path. The pixel data is taken from the offset the file header gives, so
// information headers longer than 40 bytes work; top-down files (negative height) are turned
// bottom-up. Refused: a file that cannot be opened, anything but an uncompressed 24-bit BMP, a
// width that is not a positive multiple of 8, a height of 0, a raster above
// kMaxLogoRasterBytes, a file shorter than its pixel array.
BmpReadResult ReadBmpPixels(const std::string& path);
// The same over a whole file already in memory.
BmpReadResult DecodeBmpPixels(std::span<const std::uint8_t> file);

// Row stride of a BMP pixel array: bits per pixel times width, padded to 4 bytes.
std::int64_t BmpRowStride(std::int64_t width, int bitsPerPixel);

// A BITMAPINFOHEADER, the description a drawing surface needs for a pixel array above.
struct BmpInfo {
  std::uint32_t headerSize = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive: rows bottom-up
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t imageSize = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t colorsUsed = 0;
  std::uint32_t colorsImportant = 0;
};

BmpInfo MakeBmpInfo(int width, int height);

}  // namespace quillon
