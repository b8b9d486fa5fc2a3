#pragma once
// A picture file all the way to the raster the printer stores: read, grey, scale to the print
// width, threshold or dither, pack.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "logo/GreyImage.h"
#include "logo/LogoTones.h"
#include "logo/Picture.h"

namespace quillon {

// The largest logo raster we convert. The printer does not report the size of its logo store;
// 256 KiB is far above any logo a receipt carries (a 640-dot logo of 3276 rows is 41 cm long at
// 8 dots/mm), and it bounds what a hostile height in a file can make us allocate.
inline constexpr std::size_t kMaxLogoRasterBytes = 256 * 1024;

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
