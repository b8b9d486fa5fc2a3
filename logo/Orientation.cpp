#include "logo/Orientation.h"

#include <cstring>
#include <vector>

namespace quillon {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

struct Reader {
  std::span<const std::uint8_t> bytes;
  bool bigEndian = false;
  std::uint32_t At(std::size_t at, int size) const {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint32_t b = bytes[at + (bigEndian ? i : size - 1 - i)];
      v = (v << 8) | b;
    }
    return v;
  }
};

}  // namespace

int ExifOrientation(std::span<const std::uint8_t> tiff) {
  if (tiff.size() < 8) return 1;
  Reader in{tiff, tiff[0] == 'M' && tiff[1] == 'M'};
  if (!in.bigEndian && !(tiff[0] == 'I' && tiff[1] == 'I')) return 1;
  if (in.At(2, 2) != 42) return 1;
  const std::uint32_t ifd = in.At(4, 4);
  if (ifd > tiff.size() - 2) return 1;
  const std::uint32_t count = in.At(ifd, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + std::size_t{12} * i;
    if (entry + 12 > tiff.size()) return 1;
    if (in.At(entry, 2) != kOrientationTag) continue;
    if (in.At(entry + 2, 2) != kShortType || in.At(entry + 4, 4) != 1) return 1;
    const std::uint32_t value = in.At(entry + 8, 2);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

int ExifSegmentOrientation(std::span<const std::uint8_t> segment) {
  static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
  if (segment.size() < sizeof kExif || std::memcmp(segment.data(), kExif, sizeof kExif) != 0) return 1;
  return ExifOrientation(segment.subspan(sizeof kExif));
}

std::string SendTurned(const Picture& picture, int orientation, PictureRows& rows) {
  if (orientation < 2 || orientation > 8) return SendPicture(picture, rows);
  const std::int64_t w = picture.width, h = picture.height;
  const bool swapped = orientation >= 5;
  const std::int64_t outWidth = swapped ? h : w, outHeight = swapped ? w : h;
  if (auto why = BeginPicture(rows, outWidth, outHeight); !why.empty()) return why;
  // Each turned row is a row or a column of the stored picture: where its first pixel lies, and
  // the step to the next, in pixels.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(outWidth) * 4);
  const std::uint8_t* source = picture.rgba.data();
  for (std::int64_t y = 0; y < outHeight; ++y) {
    std::int64_t start = 0, step = 0;
    switch (orientation) {
      case 2: start = y * w + w - 1, step = -1; break;            // mirrored left to right
      case 3: start = (h - 1 - y) * w + w - 1, step = -1; break;  // a half turn
      case 4: start = (h - 1 - y) * w, step = 1; break;           // mirrored top to bottom
      case 5: start = y, step = w; break;                         // mirrored along the main diagonal
      case 6: start = (h - 1) * w + y, step = -w; break;          // a quarter turn clockwise
      case 7: start = (h - 1) * w + w - 1 - y, step = -w; break;  // mirrored along the other diagonal
      default: start = w - 1 - y, step = w; break;                // 8: a quarter turn anticlockwise
    }
    for (std::int64_t x = 0; x < outWidth; ++x) std::memcpy(row.data() + 4 * x, source + 4 * (start + x * step), 4);
    rows.Row(row.data());
  }
  return {};
}

}  // namespace quillon
