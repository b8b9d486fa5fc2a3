#include "logo/LogoConversion.h"

#include <algorithm>

#include "logo/BmpPixels.h"

namespace quillon {

int LogoPrintWidth(int pictureWidth, int chosen) {
  if (chosen > 0) return chosen;
  return std::find(std::begin(kLogoWidths), std::end(kLogoWidths), pictureWidth) != std::end(kLogoWidths)
             ? pictureWidth
             : kLogoWidths[0];
}

LogoGrey PrepareLogoGrey(const Picture& picture, int chosenWidth) {
  LogoGrey out;
  const int width = LogoPrintWidth(picture.width, chosenWidth);
  const int height = ScaledHeight(picture.width, picture.height, width);
  const std::uint64_t rasterBytes = static_cast<std::uint64_t>(width / 8) * static_cast<std::uint64_t>(height);
  if (height <= 0) {
    out.error = "The picture has no pixels.";
  } else if (rasterBytes > kMaxLogoRasterBytes) {
    out.error = "The picture (" + std::to_string(width) + " x " + std::to_string(height) + " at the print width) needs " +
                std::to_string(rasterBytes) + " bytes as a logo; the printer can store at most " +
                std::to_string(kMaxLogoRasterBytes) + ".";
  } else {
    out.image = ScaleGrey(PictureToGrey(picture), width, height);
  }
  return out;
}

LogoConversion ConvertLogoPicture(const Picture& picture, const LogoOptions& options) {
  LogoConversion out;
  LogoGrey grey = PrepareLogoGrey(picture, options.width);
  if (!grey.ok()) {
    out.error = std::move(grey.error);
    return out;
  }
  out.width = grey.image.width;
  out.height = grey.image.height;
  out.raster = PackDots(ToneDots(grey.image, options.dither, options.level));
  return out;
}

LogoConversion ConvertLogoFile(const std::string& path, const LogoOptions& options) {
  PictureRead read = ReadPicture(path);
  if (!read.ok()) {
    LogoConversion out;
    out.error = std::move(read.error);
    return out;
  }
  return ConvertLogoPicture(read.picture, options);
}

}  // namespace quillon
