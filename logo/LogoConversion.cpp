#include "logo/LogoConversion.h"

#include "logo/BmpPixels.h"
#include "logo/LogoRaster.h"

namespace quillon {

LogoConversion ConvertLogoFile(const std::string& path) {
  LogoConversion out;
  auto read = ReadBmpPixels(path);
  if (!read.ok()) {
    out.error = std::move(read.error);
    return out;
  }
  ThresholdPixels(read.image);
  out.raster = PackLogoRaster(read.image);
  out.width = read.image.width;
  out.height = read.image.height;
  return out;
}

}  // namespace quillon
