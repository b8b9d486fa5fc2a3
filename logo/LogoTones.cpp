#include "logo/LogoTones.h"

#include <algorithm>
#include <array>

namespace quillon {
namespace {

// Grey as the dithers see it after the level has moved the tones (see ToneDots).
std::array<float, 256> LevelCurve(int level) {
  std::array<float, 256> curve{};
  const float l = static_cast<float>(std::clamp(level, 0, 255));
  const float pivot = kDefaultLogoLevel;
  for (int g = 0; g < 256; ++g) {
    if (g <= l) curve[g] = l > 0 ? g * pivot / l : 0.0f;
    else curve[g] = pivot + (g - l) * (255.0f - pivot) / (255.0f - l);
  }
  return curve;
}

constexpr float kMid = 127.5f;

void FloydSteinberg(const GreyImage& in, const std::array<float, 256>& curve, DotImage& out) {
  const int w = in.width;
  // Errors for this row and the next, with a guard cell at each end.
  std::vector<float> cur(w + 2, 0.0f), next(w + 2, 0.0f);
  for (int y = 0; y < in.height; ++y) {
    // Serpentine: every other row right to left, so errors do not drift one way into streaks.
    const bool back = y % 2;
    const int step = back ? -1 : 1;
    const std::uint8_t* g = in.grey.data() + static_cast<std::size_t>(y) * w;
    std::uint8_t* d = out.dots.data() + static_cast<std::size_t>(y) * w;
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
    std::swap(cur, next);
    std::fill(next.begin(), next.end(), 0.0f);
  }
}

// Atkinson passes on six eighths of the error, so light and dark areas come out cleaner.
void Atkinson(const GreyImage& in, const std::array<float, 256>& curve, DotImage& out) {
  const int w = in.width;
  std::vector<float> rows[3] = {std::vector<float>(w + 3, 0.0f), std::vector<float>(w + 3, 0.0f),
                                std::vector<float>(w + 3, 0.0f)};
  for (int y = 0; y < in.height; ++y) {
    std::vector<float>& r0 = rows[y % 3];
    std::vector<float>& r1 = rows[(y + 1) % 3];
    std::vector<float>& r2 = rows[(y + 2) % 3];
    const std::uint8_t* g = in.grey.data() + static_cast<std::size_t>(y) * w;
    std::uint8_t* d = out.dots.data() + static_cast<std::size_t>(y) * w;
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
    std::fill(r0.begin(), r0.end(), 0.0f);
  }
}

void Ordered(const GreyImage& in, const std::array<float, 256>& curve, DotImage& out) {
  static constexpr std::uint8_t kBayer[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
      {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
  // Cell thresholds spread evenly over the grey range: white never prints, black always does.
  float limits[8][8];
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) limits[i][j] = (kBayer[i][j] + 0.5f) * 255.0f / 64;
  for (int y = 0; y < in.height; ++y) {
    const std::uint8_t* g = in.grey.data() + static_cast<std::size_t>(y) * in.width;
    std::uint8_t* d = out.dots.data() + static_cast<std::size_t>(y) * in.width;
    const float* limit = limits[y % 8];
    for (int x = 0; x < in.width; ++x) d[x] = curve[g[x]] < limit[x % 8];
  }
}

}  // namespace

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
  const std::size_t n = static_cast<std::size_t>(std::max(grey.width, 0)) * static_cast<std::size_t>(std::max(grey.height, 0));
  if (n == 0 || grey.grey.size() < n) return out;
  out.width = grey.width;
  out.height = grey.height;
  out.dots.resize(n);
  if (dither == LogoDither::kThreshold) {
    // Exactly the test a 24-bit logo has always had: integers, no curve.
    for (std::size_t i = 0; i < n; ++i) out.dots[i] = grey.grey[i] <= level;
    return out;
  }
  const auto curve = LevelCurve(level);
  switch (dither) {
    case LogoDither::kFloydSteinberg: FloydSteinberg(grey, curve, out); break;
    case LogoDither::kAtkinson: Atkinson(grey, curve, out); break;
    default: Ordered(grey, curve, out); break;
  }
  return out;
}

std::vector<std::uint8_t> PackDots(const DotImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.width % 8 != 0 ||
      image.dots.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    return {};
  std::vector<std::uint8_t> raster(static_cast<std::size_t>(image.width / 8) * image.height);
  const std::uint8_t* d = image.dots.data();
  for (std::uint8_t& byte : raster) {
    unsigned v = 0;
    for (int bit = 0; bit < 8; ++bit) v = (v << 1) | (*d++ & 1u);
    byte = static_cast<std::uint8_t>(v);
  }
  return raster;
}

}  // namespace quillon
