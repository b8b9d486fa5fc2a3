/*
 * Two checks look at a logo file's name first and its leading bytes after, and return an empty
 * string for a pass or the text to show. CheckLogoFile takes the depth and width straight from the
 * BMP header and accepts one depth and two widths. CheckLogoPicture compares the kind the
 * extension names with the kind the content shows, and looks at the width only for a BMP.
 */
#include "logo/LogoFileCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>

#include "base/FileNames.h"
#include "base/TextFormat.h"
#include "logo/BmpPicture.h"
#include "logo/Picture.h"

namespace quillon {
namespace {

std::string LowerExtension(const std::string& path) {
  std::string ext = Utf8FromPath(PathFromUtf8(path).extension());
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

PictureFormat FormatOfExtension(const std::string& ext) {
  if (ext == ".bmp") return PictureFormat::kBmp;
  if (ext == ".png") return PictureFormat::kPng;
  if (ext == ".jpg" || ext == ".jpeg") return PictureFormat::kJpeg;
  if (ext == ".gif") return PictureFormat::kGif;
  return PictureFormat::kUnknown;
}

}  // namespace

std::string CheckLogoFile(const std::string& path) {
  if (LowerExtension(path) != ".bmp") return kLogoNotBmpText;
  std::ifstream file = OpenForReading(path);
  if (!file) return kLogoOpenFailedText;
  // The information header at offset 14; a file too short to hold it could not be read.
  unsigned char head[54];
  if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return kLogoOpenFailedText;
  const unsigned bits = head[28] | (head[29] << 8);
  // Little-endian: bytes 80 01 00 00 give 0x180 = 384. The top byte is widened first, as shifting
  // an int by 24 could reach its sign bit.
  const auto width = static_cast<std::int32_t>(static_cast<std::uint32_t>(head[18]) | (head[19] << 8) |
                                               (head[20] << 16) | (static_cast<std::uint32_t>(head[21]) << 24));
  if (bits != 24) return kLogoDepthText;
  if (width != 384 && width != 640) return kLogoWidthText;
  return {};
}

std::string CheckLogoPicture(const std::string& path, bool widthChosen) {
  const PictureFormat named = FormatOfExtension(LowerExtension(path));
  if (named == PictureFormat::kUnknown) return kLogoNotPictureText;
  std::ifstream file = OpenForReading(path);
  if (!file) return FormatText(texts::kPictureOpenUnknownErrorFormat, PictureFormatName(named));
  std::uint8_t head[26] = {};
  file.read(reinterpret_cast<char*>(head), sizeof head);
  // A file under 26 bytes fails the read, but gcount still tells how many arrived, and just those
  // are judged.
  const std::span<const std::uint8_t> got(head, static_cast<std::size_t>(file.gcount()));
  const PictureFormat content = SniffPictureFormat(got);
  // Other mismatches pass: PNG content named .jpg is accepted at the end.
  if (content == PictureFormat::kBmp && named != PictureFormat::kBmp) return kLogoNotBmpText;
  if (named == PictureFormat::kBmp) {
    const auto width = BmpPictureWidth(got);
    if (!width) return got.size() < sizeof head ? kLogoOpenFailedText : texts::kNotBmp;
    if (!widthChosen && *width != 384 && *width != 640) return kLogoWidthText;
    return {};
  }
  if (content == PictureFormat::kUnknown) return texts::kNotAnyPicture;
  return {};
}

}  // namespace quillon
