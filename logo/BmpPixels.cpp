/*
 * Loads the pixel array of an uncompressed 24-bit BMP, from memory or from disk, and returns it
 * with rows bottom-up. Both entry points copy the first 54 bytes into a zeroed buffer and let
 * ParseHeaders turn them and the file size into a Layout, or into a refusal text. Only after that
 * is memory for the pixels allocated and filled, and Finish puts the rows in order and builds the
 * result. Failed allocations of the pixel array are caught and returned as a refusal too.
 */
#include "logo/BmpPixels.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "base/FileNames.h"
#include "base/TextFormat.h"
#include "logo/LittleEndian.h"
#include "logo/LogoTexts.h"

namespace quillon {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;

struct Layout {
  int width = 0;
  int height = 0;
  bool topDown = false;
  std::size_t stride = 0;
  std::uint64_t offset = 0;
  std::size_t byteCount = 0;
};

// Everything is decided from the first 54 bytes and the file's size, so a file reader never has
// to load more than the pixel array it was promised.
std::string ParseHeaders(const std::uint8_t* head, std::uint64_t fileSize, Layout& out) {
  // The callers' buffer is zero-filled past a short file's end, so this test must come before any
  // field is believed.
  if (fileSize < kHeadersSize) return texts::kBmpTooShort;
  if (head[0] != 'B' || head[1] != 'M') return texts::kNotBmp;
  const std::uint64_t offset = Le32(head + 10);
  const std::uint64_t infoSize = Le32(head + 14);
  if (infoSize < kInfoHeaderSize)
    return FormatText(texts::kBmpOldHeaderFormat, static_cast<unsigned long long>(infoSize));
  const std::int64_t width = LeI32(head + 18);
  const std::int64_t rawHeight = LeI32(head + 22);
  const int bits = Le16(head + 28);
  const std::uint32_t compression = Le32(head + 30);
  if (bits != 24) return FormatText(texts::kOnly24BitFormat, bits);
  if (compression != 0) return FormatText(texts::kBmpCompressedFormat, compression);
  if (width <= 0 || width % 8 != 0) return FormatText(texts::kWidthNotMultipleOf8Format, static_cast<long long>(width));
  if (rawHeight == 0) return texts::kHeightZero;
  // Held in 64 bits because negating the lowest 32-bit height, -2147483648, would overflow an int.
  const std::int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  // The raster takes one bit per dot: 640 x 3276 gives 262080 bytes and passes the cap of 262144,
  // while one more row gives 262160 and is refused.
  const std::uint64_t rasterBytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) / 8;
  if (rasterBytes > kMaxLogoRasterBytes)
    return FormatText(texts::kBmpTooBigForLogoFormat, static_cast<long long>(width), static_cast<long long>(height),
                      static_cast<unsigned long long>(rasterBytes), kMaxLogoRasterBytes);
  if (offset < kFileHeaderSize + infoSize)
    return FormatText(texts::kBmpOffsetInHeadersFormat, static_cast<unsigned long long>(offset));
  // Bounded by the raster cap above, so these products cannot overflow.
  const auto stride = static_cast<std::uint64_t>(BmpRowStride(width, bits));
  const std::uint64_t byteCount = stride * static_cast<std::uint64_t>(height);
  // The offset is compared first, since the unsigned subtraction would wrap if it lay beyond the
  // end.
  if (offset > fileSize || fileSize - offset < byteCount)
    return FormatText(texts::kBmpPixelsShortFormat, static_cast<unsigned long long>(byteCount),
                      static_cast<unsigned long long>(offset), static_cast<unsigned long long>(fileSize));
  // The layout is filled in only once every check has passed; the narrowing casts rely on the
  // raster cap.
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.topDown = rawHeight < 0;
  out.stride = static_cast<std::size_t>(stride);
  out.offset = offset;
  out.byteCount = static_cast<std::size_t>(byteCount);
  return {};
}

void MakeBottomUp(std::vector<std::uint8_t>& pixels, const Layout& layout) {
  if (!layout.topDown) return;
  // Rows are swapped in pairs from the outside in, without a second buffer. With three rows, 0 and
  // 2 change places and row 1 stays.
  for (int top = 0, bottom = layout.height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(top * layout.stride),
                     pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * layout.stride),
                     pixels.begin() + static_cast<std::ptrdiff_t>(bottom * layout.stride));
}

BmpReadResult Finish(std::vector<std::uint8_t> pixels, const Layout& layout) {
  MakeBottomUp(pixels, layout);
  BmpReadResult result;
  result.image.pixels = std::move(pixels);
  result.image.width = layout.width;
  result.image.height = layout.height;
  result.image.stride = static_cast<int>(layout.stride);
  return result;
}

BmpReadResult Refused(std::string why) {
  BmpReadResult result;
  result.error = std::move(why);
  return result;
}

}  // namespace

// Rounds the bits up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, so 8 words or 32
// bytes.
std::int64_t BmpRowStride(std::int64_t width, int bitsPerPixel) { return (bitsPerPixel * width + 31) / 32 * 4; }

BmpReadResult DecodeBmpPixels(std::span<const std::uint8_t> file) {
  Layout layout;
  std::uint8_t head[kHeadersSize] = {};
  if (!file.empty()) std::memcpy(head, file.data(), std::min(file.size(), kHeadersSize));
  if (auto why = ParseHeaders(head, file.size(), layout); !why.empty()) return Refused(std::move(why));
  try {
    // ParseHeaders has already checked that offset plus byteCount stays within the file.
    const auto* begin = file.data() + layout.offset;
    return Finish(std::vector<std::uint8_t>(begin, begin + layout.byteCount), layout);
  } catch (const std::bad_alloc&) {
    return Refused(texts::kNoMemoryToRead);
  }
}

BmpReadResult ReadBmpPixels(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, "rb"), &std::fclose);
  if (!file) return Refused(FormatText(texts::kBmpOpenFailedFormat, path.c_str(), std::strerror(errno)));
  const auto unreadable = [&path] { return Refused(FormatText(texts::kBmpReadFailedFormat, path.c_str())); };
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return unreadable();
  const long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return unreadable();
  std::uint8_t head[kHeadersSize] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file.get());
  // A short read without an error is just a small file, which ParseHeaders refuses by its size.
  if (got < sizeof head && std::ferror(file.get())) return unreadable();
  Layout layout;
  if (auto why = ParseHeaders(head, static_cast<std::uint64_t>(size), layout); !why.empty())
    return Refused(std::move(why));
  try {
    // The raster cap limits this to 6 MiB, as each raster byte stands for 8 pixels of 3 bytes.
    std::vector<std::uint8_t> pixels(layout.byteCount);
    // The cast loses nothing: the offset is at most the size, which came from a long.
    if (std::fseek(file.get(), static_cast<long>(layout.offset), SEEK_SET) != 0) return unreadable();
    // The file may have shrunk since its size was taken.
    if (std::fread(pixels.data(), 1, pixels.size(), file.get()) != pixels.size())
      return Refused(FormatText(texts::kBmpShrankFormat, path.c_str()));
    return Finish(std::move(pixels), layout);
  } catch (const std::bad_alloc&) {
    return Refused(texts::kNoMemoryToRead);
  }
}

BmpInfo MakeBmpInfo(int width, int height) {
  BmpInfo info;
  info.width = width;
  info.height = height;
  // Rows need no padding here when the width is a multiple of 8: 8 pixels take 24 bytes, already a
  // multiple of 4.
  info.imageSize = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 3;
  return info;
}

}  // namespace quillon
