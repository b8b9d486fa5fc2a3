#include "logo/GreyImage.h"

#include <algorithm>
#include <cmath>

namespace quillon {
namespace {

// For each new pixel along one axis: which old pixels it covers, and by how much of its area.
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // count[i] weights for pixel i, back to back, summing to 1
  std::vector<std::size_t> at;
};

Taps AreaTaps(int from, int to) {
  Taps t;
  t.first.resize(to);
  t.count.resize(to);
  t.at.resize(to);
  const double scale = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double lo = i * scale, hi = (i + 1) * scale;
    const int first = static_cast<int>(std::floor(lo));
    const int last = std::min(from - 1, static_cast<int>(std::ceil(hi)) - 1);
    t.first[i] = first;
    t.at[i] = t.weights.size();
    double sum = 0;
    for (int k = first; k <= last; ++k) sum += std::min<double>(hi, k + 1) - std::max<double>(lo, k);
    for (int k = first; k <= last; ++k)
      t.weights.push_back(static_cast<float>((std::min<double>(hi, k + 1) - std::max<double>(lo, k)) / sum));
    t.count[i] = last - first + 1;
  }
  return t;
}

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

}  // namespace

GreyImage PictureToGrey(const Picture& picture) {
  GreyImage out;
  out.width = picture.width;
  out.height = picture.height;
  const std::size_t n = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  if (picture.rgba.size() < n * 4) return {};
  out.grey.resize(n);
  const std::uint8_t* p = picture.rgba.data();
  for (std::size_t i = 0; i < n; ++i, p += 4) {
    unsigned sum = p[0] + p[1] + p[2];
    // Over white: each channel moves toward 255 by the transparent share; on the sum of three.
    if (p[3] != 255) sum = 765 - ((765 - sum) * p[3] + 127) / 255;
    out.grey[i] = static_cast<std::uint8_t>(sum / 3);
  }
  return out;
}

int ScaledHeight(int w, int h, int width) {
  if (w <= 0 || h <= 0 || width <= 0) return 0;
  const std::int64_t scaled = (static_cast<std::int64_t>(h) * width * 2 + w) / (2 * static_cast<std::int64_t>(w));
  return static_cast<int>(std::clamp<std::int64_t>(scaled, 1, std::int64_t{1} << 30));
}

GreyImage ScaleGrey(const GreyImage& image, int width, int height) {
  if (width == image.width && height == image.height) return image;
  GreyImage out;
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return out;
  out.width = width;
  out.height = height;
  const Taps across = AreaTaps(image.width, width);
  const Taps down = AreaTaps(image.height, height);

  // Across first, into floats: every old row once, then each new row from the rows it covers.
  std::vector<float> rows(static_cast<std::size_t>(image.height) * width);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.grey.data() + static_cast<std::size_t>(y) * image.width;
    float* o = rows.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const float* w = &across.weights[across.at[x]];
      const std::uint8_t* s = in + across.first[x];
      float v = 0;
      for (int k = 0; k < across.count[x]; ++k) v += w[k] * s[k];
      o[x] = v;
    }
  }
  out.grey.resize(static_cast<std::size_t>(width) * height);
  std::vector<float> acc(width);
  for (int y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int k = 0; k < down.count[y]; ++k) {
      const float w = down.weights[down.at[y] + k];
      const float* s = rows.data() + static_cast<std::size_t>(down.first[y] + k) * width;
      for (int x = 0; x < width; ++x) acc[x] += w * s[x];
    }
    std::uint8_t* o = out.grey.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) o[x] = ToByte(acc[x]);
  }
  return out;
}

}  // namespace quillon
