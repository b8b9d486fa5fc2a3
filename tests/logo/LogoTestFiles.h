#pragma once
// Pictures for the logo tests, built at test time, and the logo rules restated independently
// of the code under test so that its output can be compared with them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillon::test {

struct Bgr {
  std::uint8_t b, g, r;
};
// The colour of pixel (x, y), y = 0 the top row of the picture as seen.
using PictureFn = std::function<Bgr(int x, int y)>;

// A 24-bit BMP with a 40-byte information header, bottom-up or top-down.
std::vector<std::uint8_t> MakeBmp24(int width, int height, const PictureFn& picture, bool topDown = false);

// Whether the printer should print a dot for this colour: the plain mean of B, G, R is 165 or less.
bool PrintsDot(Bgr c);
// A raster laid out as the printer reads it: rows from the top, MSB leftmost, 1 = dot.
std::vector<std::uint8_t> RasterOf(int width, int height, const std::function<bool(int x, int y)>& dot);
// The raster a picture should give.
std::vector<std::uint8_t> ExpectedRaster(int width, int height, const PictureFn& picture);

// A picture where neighbouring pixels, rows and columns all differ, around the threshold.
Bgr NoisyPixel(int x, int y);

// The same file with the sign of its height flipped and its rows reversed.
std::vector<std::uint8_t> FlipRowOrder(std::vector<std::uint8_t> bmp);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Little-endian field writers for breaking headers on purpose.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t v);
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v);
std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::size_t at);

// A binary PPM of the picture, the exact pixels ImageMagick is given.
void WritePpm(const std::string& path, int width, int height, const PictureFn& picture);
// Runs ImageMagick's convert with the arguments; true when it succeeded.
bool RunConvert(const std::vector<std::string>& args);

// A fresh folder under the system's temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace quillon::test
