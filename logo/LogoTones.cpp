#include "logo/LogoTones.h"

#include <algorithm>
#include <array>
#include <functional>

namespace quillon {
namespace {

// Each finished row of dots, from the top; the row is only valid during the call.
using DotRows = std::function<void(int y, const std::uint8_t* dots)>;

// Grey as the dithers see it after the level has moved the tones (see ToneDots).
std::array<float, 256> LevelCurve(int level) {
  std::array<float, 256> curve{};
  // At 255 the upper segment would vanish and white would land on the pivot, a mid grey; one
  // below keeps white at white and moves every other grey the same.
  const float l = static_cast<float>(std::clamp(level, 0, 254));
  const float pivot = kDefaultLogoLevel;
  for (int g = 0; g < 256; ++g) {
    if (g <= l) curve[g] = l > 0 ? g * pivot / l : 0.0f;
    else curve[g] = pivot + (g - l) * (255.0f - pivot) / (255.0f - l);
  }
  return curve;
}

constexpr float kMid = 127.5f;

void Threshold(const GreyImage& in, int level, std::uint8_t* d, const DotRows& emit) {
  for (int y = 0; y < in.height; ++y) {
    ThresholdPixels(in.grey.data() + static_cast<std::size_t>(y) * in.width, in.width, level, d);
    emit(y, d);
  }
}

void FloydSteinberg(const GreyImage& in, const std::array<float, 256>& curve, std::uint8_t* d, const DotRows& emit) {
  const int w = in.width;
  // Errors for this row and the next, with a guard cell at each end.
  std::vector<float> cur(w + 2, 0.0f), next(w + 2, 0.0f);
  for (int y = 0; y < in.height; ++y) {
    // Serpentine: every other row right to left, so errors do not drift one way into streaks.
    const bool back = y % 2;
    const int step = back ? -1 : 1;
    const std::uint8_t* g = in.grey.data() + static_cast<std::size_t>(y) * w;
    for (int i = 0; i < w; ++i) {
      const int x = back ? w - 1 - i : i;
      const float v = curve[g[x]] + cur[x + 1];
      const bool dot = v < kMid;
      d[x] = dot;
      const float e = v - (dot ? 0.0f : 255.0f);
      cur[x + 1 + step] += e * (7.0f / 16);
      next[x + 1 - step] += e * (3.0f / 16);
      next[x + 1] += e * (5.0f / 16);
      next[x + 1 + step] += e * (1.0f / 16);
    }
    emit(y, d);
    std::swap(cur, next);
    std::fill(next.begin(), next.end(), 0.0f);
  }
}

// Atkinson passes on six eighths of the error, so light and dark areas come out cleaner.
void Atkinson(const GreyImage& in, const std::array<float, 256>& curve, std::uint8_t* d, const DotRows& emit) {
  const int w = in.width;
  std::vector<float> rows[3] = {std::vector<float>(w + 3, 0.0f), std::vector<float>(w + 3, 0.0f),
                                std::vector<float>(w + 3, 0.0f)};
  for (int y = 0; y < in.height; ++y) {
    std::vector<float>& r0 = rows[y % 3];
    std::vector<float>& r1 = rows[(y + 1) % 3];
    std::vector<float>& r2 = rows[(y + 2) % 3];
    const std::uint8_t* g = in.grey.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      // Cell x + 1 holds pixel x; cells 0 and w + 1, w + 2 are guards.
      const float v = curve[g[x]] + r0[x + 1];
      const bool dot = v < kMid;
      d[x] = dot;
      const float e = (v - (dot ? 0.0f : 255.0f)) / 8;
      r0[x + 2] += e, r0[x + 3] += e;
      r1[x] += e, r1[x + 1] += e, r1[x + 2] += e;
      r2[x + 1] += e;
    }
    emit(y, d);
    std::fill(r0.begin(), r0.end(), 0.0f);
  }
}

void Ordered(const GreyImage& in, const std::array<float, 256>& curve, std::uint8_t* d, const DotRows& emit) {
  static constexpr std::uint8_t kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                                {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                                {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                                {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  // Cell thresholds spread evenly over the grey range: white never prints, black always does.
  float limits[8][8];
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) limits[i][j] = (kBayer[i][j] + 0.5f) * 255.0f / 64;
  for (int y = 0; y < in.height; ++y) {
    const std::uint8_t* g = in.grey.data() + static_cast<std::size_t>(y) * in.width;
    const float* limit = limits[y % 8];
    for (int x = 0; x < in.width; ++x) d[x] = curve[g[x]] < limit[x % 8];
    emit(y, d);
  }
}

bool Usable(const GreyImage& grey) {
  return grey.width > 0 && grey.height > 0 &&
         grey.grey.size() >= static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height);
}

void ToneRows(const GreyImage& grey, LogoDither dither, int level, const DotRows& emit) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(grey.width));
  if (dither == LogoDither::kThreshold) return Threshold(grey, level, row.data(), emit);
  const auto curve = LevelCurve(level);
  switch (dither) {
    case LogoDither::kFloydSteinberg: return FloydSteinberg(grey, curve, row.data(), emit);
    case LogoDither::kAtkinson: return Atkinson(grey, curve, row.data(), emit);
    default: return Ordered(grey, curve, row.data(), emit);
  }
}

void PackRow(const std::uint8_t* d, int width, std::uint8_t* out) {
  for (int i = 0; i < width / 8; ++i) {
    unsigned v = 0;
    for (int bit = 0; bit < 8; ++bit) v = (v << 1) | (*d++ & 1u);
    out[i] = static_cast<std::uint8_t>(v);
  }
}

}  // namespace

void ThresholdPixels(const std::uint8_t* grey, int width, int level, std::uint8_t* dots) {
  for (int x = 0; x < width; ++x) dots[x] = grey[x] <= level;
}

std::string_view LogoDitherName(LogoDither dither) {
  switch (dither) {
    case LogoDither::kThreshold: return "threshold";
    case LogoDither::kFloydSteinberg: return "floyd-steinberg";
    case LogoDither::kAtkinson: return "atkinson";
    case LogoDither::kOrdered: return "ordered";
  }
  return "threshold";
}

std::optional<LogoDither> LogoDitherFromName(std::string_view name) {
  for (LogoDither d : kAllLogoDithers)
    if (LogoDitherName(d) == name) return d;
  return std::nullopt;
}

DotImage ToneDots(const GreyImage& grey, LogoDither dither, int level) {
  DotImage out;
  if (!Usable(grey)) return out;
  out.width = grey.width;
  out.height = grey.height;
  out.dots.resize(static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height));
  ToneRows(grey, dither, level, [&out](int y, const std::uint8_t* dots) {
    std::copy_n(dots, out.width, out.dots.data() + static_cast<std::size_t>(y) * out.width);
  });
  return out;
}

std::vector<std::uint8_t> PackLogoRaster(const DotImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.width % 8 != 0 ||
      image.dots.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    return {};
  const std::size_t rowBytes = static_cast<std::size_t>(image.width / 8);
  std::vector<std::uint8_t> raster(rowBytes * image.height);
  for (int y = 0; y < image.height; ++y)
    PackRow(image.dots.data() + static_cast<std::size_t>(y) * image.width, image.width, raster.data() + y * rowBytes);
  return raster;
}

std::vector<std::uint8_t> ToneRaster(const GreyImage& grey, LogoDither dither, int level) {
  if (!Usable(grey) || grey.width % 8 != 0) return {};
  const std::size_t rowBytes = static_cast<std::size_t>(grey.width / 8);
  std::vector<std::uint8_t> raster(rowBytes * grey.height);
  ToneRows(grey, dither, level, [&](int y, const std::uint8_t* dots) {
    PackRow(dots, grey.width, raster.data() + static_cast<std::size_t>(y) * rowBytes);
  });
  return raster;
}

}  // namespace quillon
