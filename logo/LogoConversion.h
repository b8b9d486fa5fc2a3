#pragma once
// A picture file all the way to the raster the printer stores: read, grey, scale to the print
// width, threshold or dither, pack.
#include <cstdint>
#include <string>
#include <vector>

#include "logo/GreyImage.h"
#include "logo/LogoTones.h"
#include "logo/Picture.h"

namespace quillon {

// The print widths of the printers' heads.
inline constexpr int kLogoWidths[] = {384, 640};

struct LogoOptions {
  int width = 0;  // 384 or 640; 0: the picture's own width when it is one of them, else 384
  LogoDither dither = LogoDither::kThreshold;
  int level = kDefaultLogoLevel;
};

// The width a picture of this width is printed at with the chosen width (0: none chosen).
int LogoPrintWidth(int pictureWidth, int chosen);

struct LogoConversion {
  std::vector<std::uint8_t> raster;  // the bytes sent after the download command line
  int width = 0;
  int height = 0;
  std::string error;  // why the picture was refused; empty on success
  bool ok() const { return error.empty(); }
};

// The picture in grey at its print size, or why it cannot be a logo (too long for the printer's
// store). The first stage of a conversion; the preview keeps it while the tones change.
struct ScaledGrey {
  GreyImage image;
  std::string error;
  bool ok() const { return error.empty(); }
};
ScaledGrey PrepareLogoGrey(const Picture& picture, int chosenWidth);

// Converts without the page's checks (see LogoFileCheck.h); the readers' refusals still apply.
LogoConversion ConvertLogoFile(const std::string& path, const LogoOptions& options = {});
LogoConversion ConvertLogoPicture(const Picture& picture, const LogoOptions& options);

}  // namespace quillon
