#pragma once
// From grey to the printer's dots: the fixed threshold the printer's logos were made with, or
// one of three dithers that keep the tones of photo-like pictures.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "logo/GreyImage.h"

namespace quillon {

enum class LogoDither { kThreshold, kFloydSteinberg, kAtkinson, kOrdered };

// The grey at or below which the threshold prints a dot.
constexpr int kDefaultLogoLevel = 165;

// "threshold", "floyd-steinberg", "atkinson", "ordered": the names the CLI and the dialog use.
std::string_view LogoDitherName(LogoDither dither);
std::optional<LogoDither> LogoDitherFromName(std::string_view name);
inline constexpr LogoDither kAllLogoDithers[] = {LogoDither::kThreshold, LogoDither::kFloydSteinberg,
                                                 LogoDither::kAtkinson, LogoDither::kOrdered};

// One byte a pixel, 1 where the printer prints a dot, rows from the top.
struct DotImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> dots;
};

// The threshold prints a dot where grey <= level. The dithers keep the picture's tones; the
// level moves them the way it moves the threshold's cut: grey at the level prints as densely as
// grey 165 does at the default level, so a higher level darkens and a lower one lightens, while
// white stays paper and black stays solid.
DotImage ToneDots(const GreyImage& grey, LogoDither dither, int level = kDefaultLogoLevel);

// The threshold's step over one row of width greys: 1 where grey <= level, integers, no curve,
// exactly the test a 24-bit logo has always had.
void ThresholdPixels(const std::uint8_t* grey, int width, int level, std::uint8_t* dots);

// The printer's raster from the dots (width a multiple of 8): rows from the top, MSB leftmost.
std::vector<std::uint8_t> PackLogoRaster(const DotImage& image);
// The same raster as PackLogoRaster(ToneDots(...)), packed row by row without the dot image.
std::vector<std::uint8_t> ToneRaster(const GreyImage& grey, LogoDither dither, int level = kDefaultLogoLevel);

}  // namespace quillon
