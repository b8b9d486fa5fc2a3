// BMP reading and logo conversion over arbitrary bytes: the reader in memory and from a file
// must agree, and whatever they accept must convert into a raster of the promised size.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "logo/BmpPixels.h"
#include "logo/LogoFileCheck.h"
#include "logo/LogoRaster.h"

namespace {

// One file per fuzzing process, on tmpfs where there is one, rewritten for every input.
const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/quillon-bmp-fuzz-" + std::to_string(::getpid()) + ".bmp";
  }();
  return path;
}

int ScratchFd() {
  static const int fd = [] {
    const int f = ::open(ScratchPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (f < 0) std::abort();
    std::atexit([] { ::unlink(ScratchPath().c_str()); });
    return f;
  }();
  return fd;
}

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Random bytes rarely make a BMP whose size matches its header, so an input that does not start
// with "BM" describes one instead: geometry and header kind from its first bytes, the pixels from
// the rest. Inputs starting with "BM" go to the reader as they are.
std::vector<std::uint8_t> Shaped(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return {data, data + size};
  static constexpr std::uint32_t kInfoSizes[] = {40, 108, 124, 12};
  // Small pictures: each rule shows on a few dots, and many more inputs run a second.
  const int width = 8 * (1 + data[1] % 8);
  const int height = 1 + data[2] % 16;
  const std::uint8_t flags = data[3];
  const std::uint32_t infoSize = kInfoSizes[flags & 3];
  const std::size_t offset = 14 + infoSize + ((flags >> 2) & 3) * 4;  // sometimes a gap before the pixels
  std::size_t pixelBytes = static_cast<std::size_t>(width) * 3 * height;
  if (flags & 0x10) pixelBytes -= std::min<std::size_t>(pixelBytes, data[0]);  // cut short
  std::vector<std::uint8_t> bmp(std::max<std::size_t>(offset + pixelBytes, 54), 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(bmp, 10, static_cast<std::uint32_t>(offset));
  Put32(bmp, 14, infoSize);
  Put32(bmp, 18, static_cast<std::uint32_t>(width));
  Put32(bmp, 22, static_cast<std::uint32_t>(flags & 0x20 ? -height : height));
  bmp[26] = 1;
  bmp[28] = flags & 0x40 ? 32 : 24;
  if (flags & 0x80) bmp[30] = data[0] % 4;  // a compression method
  for (std::size_t i = 0; i < pixelBytes && size > 4; ++i) bmp[offset + i] = data[4 + i % (size - 4)];
  return bmp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
  using namespace quillon;
  const bool raw = inputSize >= 2 && input[0] == 'B' && input[1] == 'M';
  const std::vector<std::uint8_t> shaped = raw ? std::vector<std::uint8_t>() : Shaped(input, inputSize);
  const std::uint8_t* data = raw ? input : shaped.data();
  const std::size_t size = raw ? inputSize : shaped.size();
  auto read = DecodeBmpPixels({data, size});

  const int fd = ScratchFd();
  Check(::ftruncate(fd, 0) == 0);
  Check(size == 0 || ::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  const auto fromFile = ReadBmpPixels(ScratchPath());
  Check(fromFile.ok() == read.ok());
  (void)CheckLogoFile(ScratchPath());

  if (!read.ok()) {
    Check(!read.error.empty());
    return 0;
  }
  Check(fromFile.image.pixels == read.image.pixels);
  const BmpPixels& image = read.image;
  Check(image.width > 0 && image.height > 0 && image.width % 8 == 0);
  Check(image.pixels.size() == static_cast<std::size_t>(image.stride) * image.height);

  ThresholdPixels(read.image);
  for (std::uint8_t v : read.image.pixels) Check(v == 0 || v == 255);
  const auto raster = PackLogoRaster(read.image);
  Check(raster.size() == static_cast<std::size_t>(image.width) * image.height / 8);
  Check(raster.size() <= kMaxLogoRasterBytes);

  // The preview must show exactly the thresholded picture.
  std::size_t dots = 0;
  DrawLogoRaster(raster, image.width, image.height, [&](int x, int y, std::uint32_t colour) {
    const std::uint8_t* p = &image.pixels[static_cast<std::size_t>(image.height - 1 - y) * image.stride + x * 3];
    Check(colour == (p[0] == 0 ? 0x000000u : 0xFFFFFFu));
    ++dots;
  });
  Check(dots == static_cast<std::size_t>(image.width) * image.height);
  return 0;
}
