/*
 * Turns a picture, from memory or from a file, into a printable raster in two stages. Scale feeds
 * the rows through ScaledGreyRows to get grey at the print size, and Tone makes that into dots. An
 * error from the first stage passes through Tone unchanged, with no raster made.
 */
#include "logo/LogoConversion.h"

#include <algorithm>
#include <new>

#include "base/TextFormat.h"
#include "logo/LogoTexts.h"

namespace quillon {
namespace {

// The print size for a picture, or why it cannot be a logo.
ScaledGreyRows::SizeRule PrintSize(int chosenWidth) {
  // ScaledGreyRows::Begin calls this before it creates the resampler, so an oversized result is
  // refused before its memory is taken.
  return [chosenWidth](int w, int h, int& width, int& height) -> std::string {
    width = LogoPrintWidth(w, chosenWidth);
    height = ScaledHeight(w, h, width);
    // Eight dots go in a byte: at width 384 a row takes 48 bytes, so 5461 rows (262128 bytes) pass
    // and 5462 (262176) are refused.
    const std::uint64_t rasterBytes = static_cast<std::uint64_t>(width / 8) * static_cast<std::uint64_t>(height);
    if (height <= 0) return texts::kNoPixels;
    if (rasterBytes > kMaxLogoRasterBytes)
      return FormatText(texts::kTooBigAtPrintWidthFormat, width, height, static_cast<unsigned long long>(rasterBytes),
                        kMaxLogoRasterBytes);
    return {};
  };
}

template <typename Feed>
ScaledGrey Scale(int chosenWidth, Feed feed) {
  ScaledGrey out;
  ScaledGreyRows rows(PrintSize(chosenWidth));
  try {
    out.error = feed(rows);
    // Take is called only after the feed succeeds, since a refused or broken-off picture has no
    // complete rows to give.
    if (out.ok()) out.image = rows.Take();
  } catch (const std::bad_alloc&) {
    out.error = texts::kNoMemoryToConvert;
  }
  return out;
}

LogoConversion Tone(ScaledGrey grey, const LogoOptions& options) {
  LogoConversion out;
  if (!grey.ok()) {
    out.error = std::move(grey.error);
    return out;
  }
  out.width = grey.image.width;
  out.height = grey.image.height;
  out.raster = ToneRaster(grey.image, options.dither, options.level);
  return out;
}

}  // namespace

int LogoPrintWidth(int pictureWidth, int chosen) {
  // A chosen width wins without being checked against kLogoWidths; with none chosen, a 640-wide
  // picture stays 640 and a 500-wide one becomes 384.
  if (chosen > 0) return chosen;
  return std::find(std::begin(kLogoWidths), std::end(kLogoWidths), pictureWidth) != std::end(kLogoWidths)
             ? pictureWidth
             : kLogoWidths[0];
}

ScaledGrey PrepareLogoGrey(const Picture& picture, int chosenWidth) {
  return Scale(chosenWidth, [&picture](PictureRows& rows) { return SendPicture(picture, rows); });
}

LogoConversion ConvertLogoPicture(const Picture& picture, const LogoOptions& options) {
  return Tone(PrepareLogoGrey(picture, options.width), options);
}

LogoConversion ConvertLogoFile(const std::string& path, const LogoOptions& options) {
  // Straight from the file's rows to grey at the print width: the picture is never held whole.
  return Tone(Scale(options.width, [&path](PictureRows& rows) { return ReadPictureRows(path, rows); }), options);
}

}  // namespace quillon
