#include "sim/LogoPng.h"

#include <QImage>

namespace quillon::sim {

int LogoWidthFor(std::size_t rasterBytes) {
  if (rasterBytes == 0) return 0;
  if (rasterBytes % 48 == 0) return 384;
  if (rasterBytes % 80 == 0) return 640;
  return 0;
}

bool WriteLogoPng(const std::string& path, const std::vector<std::uint8_t>& raster) {
  const int width = LogoWidthFor(raster.size());
  if (width == 0) return false;
  const int rowBytes = width / 8;
  const int height = static_cast<int>(raster.size() / static_cast<std::size_t>(rowBytes));
  QImage image(width, height, QImage::Format_Mono);
  // Index 1 is black, so the raster's bits go in as they are.
  image.setColor(0, qRgb(255, 255, 255));
  image.setColor(1, qRgb(0, 0, 0));
  for (int y = 0; y < height; ++y)
    std::copy_n(raster.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes, image.scanLine(y));
  return image.save(QString::fromStdString(path), "PNG");
}

}  // namespace quillon::sim
