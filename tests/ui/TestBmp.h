#pragma once
// BMP pictures for the desktop tests, written byte by byte at test time.
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace quillon::test {

struct Bgr {
  std::uint8_t b, g, r;
};

inline void PutLe(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A bottom-up BMP with a 40-byte information header. colour(x, y) gives the pixel, y = 0 the
// top row as seen. Pictures of another depth carry a zeroed pixel array of that depth.
inline std::vector<std::uint8_t> MakeBmp(int width, int height, int bits,
                                         const std::function<Bgr(int x, int y)>& colour) {
  const std::size_t stride = ((static_cast<std::size_t>(bits) * width + 31) / 32) * 4;
  std::vector<std::uint8_t> out(54 + stride * height, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLe(out, 2, static_cast<std::uint32_t>(out.size()), 4);
  PutLe(out, 10, 54, 4);
  PutLe(out, 14, 40, 4);
  PutLe(out, 18, static_cast<std::uint32_t>(width), 4);
  PutLe(out, 22, static_cast<std::uint32_t>(height), 4);
  PutLe(out, 26, 1, 2);
  PutLe(out, 28, static_cast<std::uint32_t>(bits), 2);
  if (bits != 24) return out;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = out.data() + 54 + stride * static_cast<std::size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const Bgr c = colour(x, y);
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
  }
  return out;
}

// Neighbouring pixels, rows and columns all differ, and the greys straddle the threshold,
// so a flipped, shifted, scaled or mis-thresholded picture shows.
inline Bgr Stripes(int x, int y) {
  const auto v = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
  return {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>((x % 3) * 100)};
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quillon::test
