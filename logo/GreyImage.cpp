#include "logo/GreyImage.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillon {
namespace {

// For each new pixel along one axis: which old pixels make it, and by how much.
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<std::size_t> at;  // where pixel i's weights begin
  std::vector<float> weights;   // count[i] weights for pixel i, back to back, summing to 1

  // The next new pixel: made of old pixels from `from` on, one weight each.
  template <typename Weights>
  void Add(int from, const Weights& w) {
    first.push_back(from);
    count.push_back(static_cast<int>(std::size(w)));
    at.push_back(weights.size());
    weights.insert(weights.end(), std::begin(w), std::end(w));
  }
};

double Overlap(double lo, double hi, int k) { return std::min<double>(hi, k + 1) - std::max<double>(lo, k); }

// Shrinking: each new pixel is the mean of the old area it covers.
Taps AreaTaps(int from, int to) {
  Taps t;
  const double scale = static_cast<double>(from) / to;
  std::vector<float> w;
  for (int i = 0; i < to; ++i) {
    const double lo = i * scale, hi = (i + 1) * scale;
    const int first = std::min(from - 1, static_cast<int>(std::floor(lo)));
    const int last = std::max(first, std::min(from - 1, static_cast<int>(std::ceil(hi)) - 1));
    double sum = 0;
    for (int k = first; k <= last; ++k) sum += std::max(0.0, Overlap(lo, hi, k));
    const int n = last - first + 1;
    w.clear();
    for (int k = first; k <= last; ++k)
      w.push_back(sum > 0 ? static_cast<float>(std::max(0.0, Overlap(lo, hi, k)) / sum) : 1.0f / n);
    t.Add(first, w);
  }
  return t;
}

// Enlarging: each new pixel lies between the two old pixels nearest its centre, weighted by
// nearness, so edges become short ramps instead of blocks as wide as the scale.
Taps LinearTaps(int from, int to) {
  Taps t;
  const double scale = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, from - 1.0);
    const int left = std::min(from - 1, static_cast<int>(centre));
    const float right = static_cast<float>(centre - left);
    if (left + 1 < from) t.Add(left, std::array<float, 2>{1.0f - right, right});
    else t.Add(left, std::array<float, 1>{1.0f});
  }
  return t;
}

Taps AxisTaps(int from, int to) { return to > from ? LinearTaps(from, to) : AreaTaps(from, to); }

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

}  // namespace

// Across each row as it comes (taps over columns), then down: every new row gathers the old
// rows it covers, weighted, and is finished once the last of them has come.
class GreyResampler {
 public:
  GreyResampler(int w, int h, int width, int height)
      : w_(w),
        same_(w == width && h == height),
        across_(AxisTaps(w, width)),
        down_(AxisTaps(h, height)),
        line_(width),
        open_(same_ ? 0 : static_cast<std::size_t>(width) * Window(h, height), 0.0f) {
    out_.width = width;
    out_.height = height;
    out_.grey.resize(static_cast<std::size_t>(width) * height);
  }

  void Add(const std::uint8_t* grey) {
    const int width = out_.width;
    // At the same size every new pixel is the old one: copied, not summed.
    if (same_) {
      std::copy_n(grey, width, out_.grey.data() + static_cast<std::size_t>(row_++) * width);
      next_ = row_;
      return;
    }
    const bool sameWidth = w_ == width;
    if (!sameWidth) {
      for (int x = 0; x < width; ++x) {
        const float* w = &across_.weights[across_.at[x]];
        const std::uint8_t* s = grey + across_.first[x];
        float v = 0;
        for (int k = 0; k < across_.count[x]; ++k) v += w[k] * s[k];
        line_[x] = v;
      }
    }
    // The new rows this old row is part of: from the first still open to the last that reaches it.
    for (int t = next_; t < out_.height && down_.first[t] <= row_; ++t) {
      const int k = row_ - down_.first[t];
      if (k >= down_.count[t]) continue;
      const float w = down_.weights[down_.at[t] + k];
      float* acc = Open(t);
      if (sameWidth)
        for (int x = 0; x < width; ++x) acc[x] += w * grey[x];
      else
        for (int x = 0; x < width; ++x) acc[x] += w * line_[x];
    }
    ++row_;
    while (next_ < out_.height && down_.first[next_] + down_.count[next_] <= row_) Finish(next_++);
  }

  GreyImage Take() {
    while (!same_ && next_ < out_.height) Finish(next_++);
    return std::move(out_);
  }

 private:
  // How many new rows can be open at once: those the last two old rows reach (enlarging
  // blends two), and one more.
  static int Window(int from, int to) { return static_cast<int>(std::ceil(2.0 * to / from)) + 3; }
  float* Open(int t) { return open_.data() + static_cast<std::size_t>(t % (open_.size() / out_.width)) * out_.width; }
  void Finish(int t) {
    float* acc = Open(t);
    std::uint8_t* o = out_.grey.data() + static_cast<std::size_t>(t) * out_.width;
    for (int x = 0; x < out_.width; ++x) o[x] = ToByte(acc[x]);
    std::fill(acc, acc + out_.width, 0.0f);
  }

  int w_;
  bool same_;
  Taps across_, down_;
  std::vector<float> line_;
  std::vector<float> open_;
  GreyImage out_;
  int row_ = 0;   // old rows seen
  int next_ = 0;  // the first new row not yet finished
};

void RgbaRowToGrey(const std::uint8_t* p, int width, std::uint8_t* grey) {
  for (int i = 0; i < width; ++i, p += 4) {
    unsigned sum = p[0] + p[1] + p[2];
    // Over white: each channel moves toward 255 by the transparent share; on the sum of three.
    if (p[3] != 255) sum = 765 - ((765 - sum) * p[3] + 127) / 255;
    grey[i] = static_cast<std::uint8_t>(sum / 3);
  }
}

GreyImage PictureToGrey(const Picture& picture) {
  GreyImage out;
  const std::size_t n = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  if (picture.width <= 0 || picture.height <= 0 || picture.rgba.size() < n * 4) return out;
  out.width = picture.width;
  out.height = picture.height;
  out.grey.resize(n);
  RgbaRowToGrey(picture.rgba.data(), static_cast<int>(n), out.grey.data());
  return out;
}

int ScaledHeight(int w, int h, int width) {
  if (w <= 0 || h <= 0 || width <= 0) return 0;
  const std::int64_t scaled = (static_cast<std::int64_t>(h) * width * 2 + w) / (2 * static_cast<std::int64_t>(w));
  return static_cast<int>(std::clamp<std::int64_t>(scaled, 1, std::int64_t{1} << 30));
}

GreyImage ScaleGrey(const GreyImage& image, int width, int height) {
  if (width == image.width && height == image.height) return image;
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return {};
  GreyResampler resampler(image.width, image.height, width, height);
  for (int y = 0; y < image.height; ++y) resampler.Add(image.grey.data() + static_cast<std::size_t>(y) * image.width);
  return resampler.Take();
}

ScaledGreyRows::ScaledGreyRows(SizeRule rule) : rule_(std::move(rule)) {}
ScaledGreyRows::~ScaledGreyRows() = default;

std::string ScaledGreyRows::Begin(int width, int height) {
  int outWidth = 0, outHeight = 0;
  if (auto why = rule_(width, height, outWidth, outHeight); !why.empty()) return why;
  greyRow_.resize(width);
  resampler_ = std::make_unique<GreyResampler>(width, height, outWidth, outHeight);
  return {};
}

void ScaledGreyRows::Row(const std::uint8_t* rgba) {
  RgbaRowToGrey(rgba, static_cast<int>(greyRow_.size()), greyRow_.data());
  resampler_->Add(greyRow_.data());
}

void ScaledGreyRows::RowRgb(const std::uint8_t* rgb) {
  for (std::size_t i = 0; i < greyRow_.size(); ++i, rgb += 3)
    greyRow_[i] = static_cast<std::uint8_t>((rgb[0] + rgb[1] + rgb[2]) / 3);
  resampler_->Add(greyRow_.data());
}

GreyImage ScaledGreyRows::Take() { return resampler_ ? resampler_->Take() : GreyImage{}; }

}  // namespace quillon
