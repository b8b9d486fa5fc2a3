#pragma once
// What every picture reader's fuzz target checks: a picture comes with every one of the rows
// its size promises, and short ones go through every stage of the conversion into a raster of
// the promised size. Pictures above 256 x 256 pixels are refused when their size is announced,
// before the reader draws them: they take the same code as small ones, only for longer.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "logo/LogoConversion.h"
#include "logo/LogoRaster.h"
#include "logo/LogoTones.h"
#include "logo/Picture.h"

namespace quillon::fuzz {

constexpr std::uint64_t kFuzzPixels = 256 * 256;

inline void Check(bool holds) {
  if (!holds) __builtin_trap();
}

class FuzzRows : public PictureRows {
 public:
  std::string Begin(int width, int height) override {
    Check(!begun_);
    begun_ = true;
    Check(width > 0 && height > 0);
    Check(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxPicturePixels);
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kFuzzPixels) return "large";
    picture_.width = width;
    picture_.height = height;
    picture_.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    return {};
  }
  void Row(const std::uint8_t* rgba) override {
    Check(begun_ && rows_ < picture_.height);
    const std::size_t n = static_cast<std::size_t>(picture_.width) * 4;
    std::memcpy(picture_.rgba.data() + rows_ * n, rgba, n);
    ++rows_;
  }
  const Picture& Got() const { return picture_; }
  int RowsGot() const { return rows_; }

 private:
  bool begun_ = false;
  int rows_ = 0;
  Picture picture_;
};

template <typename Decode>
void FuzzReader(Decode decode, std::span<const std::uint8_t> bytes) {
  FuzzRows rows;
  const std::string error = decode(bytes, rows);
  if (!error.empty()) return;
  const Picture& p = rows.Got();
  Check(rows.RowsGot() == p.height);
  // The readers are the point here: the conversion runs only where it is quick, on pictures
  // that come out at most 64 rows long, with a dither the picture's size picks.
  const int printWidth = LogoPrintWidth(p.width, 0);
  const int height = ScaledHeight(p.width, p.height, printWidth);
  if (height > 64) return;
  const LogoDither dither = kAllLogoDithers[static_cast<unsigned>(p.width + p.height) % 4];
  const LogoConversion logo = ConvertLogoPicture(p, {0, dither, 100});
  Check(logo.ok() && logo.width == printWidth && logo.height == height);
  Check(logo.raster.size() == static_cast<std::size_t>(printWidth / 8) * static_cast<std::size_t>(height));
  Check(logo.raster.size() <= kMaxLogoRasterBytes);

  // The preview packs its dots on its own and draws the raster back: both must be the bytes sent.
  const ScaledGrey grey = PrepareLogoGrey(p, 0);
  Check(grey.ok());
  const DotImage dots = ToneDots(grey.image, dither, 100);
  Check(PackLogoRaster(dots) == logo.raster);
  std::size_t drawn = 0;
  DrawLogoRaster(logo.raster, logo.width, logo.height, [&](int x, int y, std::uint32_t colour) {
    Check(colour == (dots.dots[static_cast<std::size_t>(y) * dots.width + x] ? 0x000000u : 0xFFFFFFu));
    ++drawn;
  });
  Check(drawn == static_cast<std::size_t>(logo.width) * static_cast<std::size_t>(logo.height));
}

}  // namespace quillon::fuzz
