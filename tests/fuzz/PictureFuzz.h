#pragma once
// What every picture reader's fuzz target checks: a refusal carries a reason and no pixels; a
// picture has the size it claims, within the limit; and small ones go through every stage of
// the conversion into a raster of the promised size.
#include <cstdint>
#include <span>

#include "logo/LogoConversion.h"
#include "logo/Picture.h"

namespace quillon::fuzz {

inline void Check(bool holds) {
  if (!holds) __builtin_trap();
}

inline void CheckPictureRead(const PictureRead& read) {
  if (!read.ok()) {
    Check(read.picture.rgba.empty());
    return;
  }
  const Picture& p = read.picture;
  Check(p.width > 0 && p.height > 0);
  const auto pixels = static_cast<std::uint64_t>(p.width) * static_cast<std::uint64_t>(p.height);
  Check(pixels <= kMaxPicturePixels);
  Check(p.rgba.size() == pixels * 4);
  // Scaling a large picture takes long: the readers are the point here.
  if (pixels > 64 * 1024) return;
  for (int width : {0, 640}) {
    for (LogoDither dither : kAllLogoDithers) {
      const LogoConversion logo = ConvertLogoPicture(p, {width, dither, 100});
      const int printWidth = LogoPrintWidth(p.width, width);
      const int height = ScaledHeight(p.width, p.height, printWidth);
      if (!logo.ok()) {
        // The only refusal left is the printer's store.
        Check(static_cast<std::uint64_t>(printWidth / 8) * static_cast<std::uint64_t>(height) > 256 * 1024);
        continue;
      }
      Check(logo.width == printWidth && logo.height == height);
      Check(logo.raster.size() == static_cast<std::size_t>(printWidth / 8) * static_cast<std::size_t>(height));
    }
  }
}

}  // namespace quillon::fuzz
