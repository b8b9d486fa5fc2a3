#include "tests/logo/LogoTestFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/CliRun.h"

namespace quillon::test {

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t v) {
  bytes.at(at) = v & 0xFF;
  bytes.at(at + 1) = v >> 8;
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = (v >> (8 * i)) & 0xFF;
}

std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(at + i);
  return v;
}

std::vector<std::uint8_t> MakeBmp24(int width, int height, const PictureFn& picture, bool topDown) {
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> bmp(54 + stride * height, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
  Put32(bmp, 10, 54);
  Put32(bmp, 14, 40);
  Put32(bmp, 18, static_cast<std::uint32_t>(width));
  Put32(bmp, 22, static_cast<std::uint32_t>(topDown ? -height : height));
  Put16(bmp, 26, 1);
  Put16(bmp, 28, 24);
  Put32(bmp, 34, static_cast<std::uint32_t>(stride * height));
  for (int y = 0; y < height; ++y) {
    const int stored = topDown ? y : height - 1 - y;
    for (int x = 0; x < width; ++x) {
      const Bgr c = picture(x, y);
      std::uint8_t* p = &bmp[54 + stored * stride + x * 3];
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
  return bmp;
}

bool PrintsDot(Bgr c) { return (c.b + c.g + c.r) / 3 <= 165; }

std::vector<std::uint8_t> RasterOf(int width, int height, const std::function<bool(int x, int y)>& dot) {
  std::vector<std::uint8_t> raster(static_cast<std::size_t>(width) * height / 8, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (dot(x, y)) raster[y * (width / 8) + x / 8] |= 0x80 >> (x % 8);
  return raster;
}

std::vector<std::uint8_t> ExpectedRaster(int width, int height, const PictureFn& picture) {
  return RasterOf(width, height, [&picture](int x, int y) { return PrintsDot(picture(x, y)); });
}

Bgr NoisyPixel(int x, int y) {
  // A cheap hash keeps every pixel different without a random source; the channel values stay
  // within 40 of each other around a grey of 165, so each one can fall either side.
  const std::uint32_t h =
      (static_cast<std::uint32_t>(x) * 2654435761u) ^ (static_cast<std::uint32_t>(y) * 40503u + 0x9E37u);
  const auto ch = [h](int shift) { return static_cast<std::uint8_t>(145 + ((h >> shift) % 41)); };
  return {ch(3), ch(11), ch(19)};
}

std::vector<std::uint8_t> FlipRowOrder(std::vector<std::uint8_t> bmp) {
  const auto offset = Get32(bmp, 10);
  const auto width = static_cast<std::int32_t>(Get32(bmp, 18));
  const auto height = static_cast<std::int32_t>(Get32(bmp, 22));
  const int rows = height < 0 ? -height : height;
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  Put32(bmp, 22, static_cast<std::uint32_t>(-height));
  auto* pixels = bmp.data() + offset;
  for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels + top * stride, pixels + (top + 1) * stride, pixels + bottom * stride);
  return bmp;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WritePpm(const std::string& path, int width, int height, const PictureFn& picture) {
  const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<std::uint8_t> bytes(head.begin(), head.end());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Bgr c = picture(x, y);
      bytes.insert(bytes.end(), {c.r, c.g, c.b});
    }
  WriteBytes(path, bytes);
}

bool RunConvert(const std::vector<std::string>& args) {
  // RunProgram takes a path, not a name to look up.
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const auto end = std::min(dirs.find(':', start), dirs.size());
    const auto candidate = std::filesystem::path(dirs.substr(start, end - start)) / "convert";
    if (::access(candidate.c_str(), X_OK) == 0) return RunProgram(candidate.string(), args, 60000).exitCode == 0;
    start = end + 1;
  }
  return false;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillon-logo-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace quillon::test
