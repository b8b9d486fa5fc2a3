#include "logo/LogoFileCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace quillon {

std::string CheckLogoFile(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext != ".bmp") return kLogoNotBmpText;
  std::ifstream file(path, std::ios::binary);
  if (!file) return kLogoOpenFailedText;
  // The information header at offset 14; a file too short to hold it could not be read.
  unsigned char head[54];
  if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return kLogoOpenFailedText;
  const unsigned bits = head[28] | (head[29] << 8);
  const auto width = static_cast<std::int32_t>(static_cast<std::uint32_t>(head[18]) | (head[19] << 8) |
                                               (head[20] << 16) | (static_cast<std::uint32_t>(head[21]) << 24));
  if (bits != 24) return kLogoDepthText;
  if (width != 384 && width != 640) return kLogoWidthText;
  return {};
}

}  // namespace quillon
