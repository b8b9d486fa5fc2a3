#pragma once
// A BMP file all the way to the raster the printer stores (read, threshold, pack).
#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

struct LogoConversion {
  std::vector<std::uint8_t> raster;  // the bytes sent after the download command line
  int width = 0;
  int height = 0;
  std::string error;  // why the picture was refused; empty on success
  bool ok() const { return error.empty(); }
};

// Converts without the page's checks (see LogoFileCheck.h); the reader's refusals still apply.
LogoConversion ConvertLogoFile(const std::string& path);

}  // namespace quillon
