#include "logo/BmpPicture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

#include "base/TextFormat.h"
#include "logo/LittleEndian.h"
#include "logo/LogoTexts.h"
#include "logo/Picture.h"

namespace quillon {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette entries
constexpr std::uint32_t kInfoHeaderSize = 40;

// As numbered in the file, from 0.
enum Compression : std::uint32_t { kRgb, kRle8, kRle4, kBitFields, kJpeg, kPng, kAlphaBitFields };

// One colour channel held in a 16- or 32-bit pixel: where it sits and how far it reaches.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  explicit Channel(std::uint32_t m = 0) : mask(m), shift(m ? std::countr_zero(m) : 0), max(m ? m >> shift : 0) {}
  std::uint8_t Of(std::uint32_t pixel, std::uint8_t absent) const {
    if (!max) return absent;
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>((pixel & mask) >> shift) * 255 + max / 2) / max);
  }
};

struct Header {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool topDown = false;
  int bits = 0;
  std::uint32_t compression = kRgb;
  std::uint64_t offset = 0;
  std::array<Channel, 4> channels;                   // red, green, blue, alpha
  std::vector<std::array<std::uint8_t, 4>> palette;  // RGBA
};

using Bytes = std::span<const std::uint8_t>;

std::string ParseHeader(Bytes file, Header& h) {
  if (file.size() < kFileHeaderSize + kCoreHeaderSize) return texts::kBmpTooShort;
  if (file[0] != 'B' || file[1] != 'M') return texts::kNotBmp;
  h.offset = Le32(&file[10]);
  const std::uint32_t infoSize = Le32(&file[14]);
  const bool core = infoSize == kCoreHeaderSize;
  // OS/2 2.x headers (16 or 64 bytes) begin like the Windows one.
  const bool os2v2 = infoSize == 16 || infoSize == 64;
  if (!core && !os2v2 && infoSize < kInfoHeaderSize) return FormatText(texts::kBmpHeaderUnknownFormat, infoSize);
  const std::size_t headerEnd = kFileHeaderSize + std::min<std::uint32_t>(infoSize, 124);
  if (file.size() < headerEnd) return texts::kBmpTooShort;
  const std::uint8_t* info = &file[kFileHeaderSize];
  if (core) {
    h.width = Le16(info + 4);
    h.height = Le16(info + 6);
    h.bits = Le16(info + 10);
  } else {
    h.width = LeI32(info + 4);
    const std::int64_t height = LeI32(info + 8);
    h.topDown = height < 0;
    h.height = height < 0 ? -height : height;
    h.bits = Le16(info + 14);
    h.compression = infoSize >= kInfoHeaderSize ? Le32(info + 16) : kRgb;
  }
  if (auto why = CheckPictureSize(h.width, h.height); !why.empty()) return why;
  // A whole JPEG or PNG file stands in for the pixel array, and the depth field is then 0.
  if (!os2v2 && (h.compression == kJpeg || h.compression == kPng)) {
    const char* kind = h.compression == kJpeg ? "JPEG" : "PNG";
    return FormatText(texts::kBmpHoldsPictureFormat, kind, h.compression, kind);
  }

  const int b = h.bits;
  if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
    return FormatText(texts::kBmpDepthUnknownFormat, b);
  const auto misfit = [&h, b] { return FormatText(texts::kBmpCompressionMisfitFormat, h.compression, b); };
  switch (h.compression) {
    case kRgb: break;
    case kRle8:
      if (b != 8) return misfit();
      break;
    case kRle4:
      if (b != 4) return misfit();
      break;
    case kBitFields:
    case kAlphaBitFields:
      // The same numbers mean Huffman and RLE24 coding in OS/2 files.
      if (os2v2) return FormatText(texts::kBmpCompressionOs2Format, h.compression);
      if (b != 16 && b != 32) return misfit();
      break;
    default: return FormatText(texts::kBmpCompressionUnknownFormat, h.compression);
  }

  std::size_t tablesAt = kFileHeaderSize + infoSize;
  if (b == 16 || b == 32) {
    std::uint32_t masks[4] = {};
    if (h.compression == kRgb) {
      if (b == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
      else masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    } else {
      // The masks follow a 40-byte header; longer headers hold them in the same place.
      const std::size_t count = h.compression == kAlphaBitFields || infoSize >= 56 ? 4 : 3;
      if (file.size() < kFileHeaderSize + kInfoHeaderSize + 4 * count) return texts::kBmpTooShort;
      for (std::size_t i = 0; i < count; ++i) masks[i] = Le32(&file[kFileHeaderSize + kInfoHeaderSize + 4 * i]);
      if (infoSize == kInfoHeaderSize) tablesAt += 4 * count;
    }
    for (int i = 0; i < 4; ++i) h.channels[i] = Channel(masks[i]);
  }
  if (h.offset < tablesAt)
    return FormatText(texts::kBmpOffsetInHeadersFormat, static_cast<unsigned long long>(h.offset));
  if (h.offset > file.size())
    return FormatText(texts::kBmpOffsetBeyondEndFormat, static_cast<unsigned long long>(h.offset), file.size());

  if (b <= 8) {
    const std::size_t entry = core ? 3 : 4;
    std::size_t count = std::size_t{1} << b;
    if (!core && infoSize >= kInfoHeaderSize) {
      const std::uint32_t used = Le32(info + 32);
      if (used > 0 && used < count) count = used;
    }
    // Entries that would reach into the pixels or past the end are missing; a pixel that names
    // one is refused (see PaletteIndex).
    count = std::min<std::size_t>(count, (h.offset - tablesAt) / entry);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = &file[tablesAt + i * entry];
      h.palette.push_back({p[2], p[1], p[0], 255});
    }
  }
  return {};
}

// A pixel that names a colour the palette lacks: nothing says what it should print.
std::string PastThePalette(const Header& h, unsigned index) {
  return FormatText(texts::kBmpIndexPastPaletteFormat, index, h.palette.size());
}

class Canvas {
 public:
  Canvas(Picture& picture, const Header& h) : p_(picture), h_(h) {}
  // Row r as stored in the file, which is bottom-up unless the height was negative.
  std::uint8_t* Row(std::int64_t r) const {
    const std::int64_t y = h_.topDown ? r : h_.height - 1 - r;
    return p_.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(h_.width) * 4;
  }
  bool PutIndex(std::uint8_t* px, unsigned index) const {
    if (index >= h_.palette.size()) return false;
    std::copy(h_.palette[index].begin(), h_.palette[index].end(), px);
    return true;
  }

 private:
  Picture& p_;
  const Header& h_;
};

// One stored row to RGBA, or why not. Indexed pixels take the leftmost from the high bits of a byte.
std::string DecodeRow(const std::uint8_t* in, const Header& h, bool opaque, std::uint8_t* px) {
  const auto& ch = h.channels;
  switch (h.bits) {
    case 24:
      for (std::int64_t x = 0; x < h.width; ++x, px += 4, in += 3)
        px[0] = in[2], px[1] = in[1], px[2] = in[0], px[3] = 255;
      return {};
    case 16:
    case 32:
      for (std::int64_t x = 0; x < h.width; ++x, px += 4) {
        const std::uint32_t v = h.bits == 16 ? Le16(in + 2 * x) : Le32(in + 4 * x);
        px[0] = ch[0].Of(v, 0), px[1] = ch[1].Of(v, 0), px[2] = ch[2].Of(v, 0);
        px[3] = opaque ? 255 : ch[3].Of(v, 255);
      }
      return {};
    default:
      for (std::int64_t x = 0; x < h.width; ++x, px += 4) {
        const std::uint64_t bit = static_cast<std::uint64_t>(x) * h.bits;
        const unsigned index = (in[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
        if (index >= h.palette.size()) return PastThePalette(h, index);
        std::copy(h.palette[index].begin(), h.palette[index].end(), px);
      }
      return {};
  }
}

std::string DecodeRle(Bytes file, const Header& h, Picture& out) {
  const Canvas canvas(out, h);
  const bool four = h.compression == kRle4;
  const auto nth = [four](unsigned i, unsigned byte) { return four ? (i % 2 ? byte & 0x0F : byte >> 4) : byte; };
  // Encoders fill a row out to its stored width (padded to 4 bytes), so pixels up to there are
  // dropped. Codes that would draw past it or move outside the picture are refused rather than
  // clipped or wrapped: either way what follows them would print out of place.
  const std::int64_t storedWidth = (static_cast<std::int64_t>(h.bits) * h.width + 31) / 32 * 32 / h.bits;
  const auto pastEdge = [&h](unsigned count, std::int64_t x) {
    return FormatText(texts::kBmpRleRunPastEdgeFormat, count, static_cast<long long>(x),
                      static_cast<long long>(h.width));
  };
  std::size_t pos = h.offset;
  std::int64_t x = 0, r = 0;
  const char* kEndsEarly = texts::kBmpRleEndsEarly;
  while (r < h.height) {
    if (file.size() - pos < 2) return kEndsEarly;
    const unsigned count = file[pos], code = file[pos + 1];
    pos += 2;
    std::uint8_t* row = canvas.Row(r);
    if (count > 0) {
      // A run: one index repeated, or for RLE4 two indices taking turns.
      if (count > storedWidth - x) return pastEdge(count, x);
      for (unsigned i = 0; i < count && x + i < h.width; ++i)
        if (!canvas.PutIndex(row + (x + i) * 4, nth(i, code))) return PastThePalette(h, nth(i, code));
      x += count;
    } else if (code == 0) {
      x = 0, ++r;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      if (file.size() - pos < 2) return kEndsEarly;
      const unsigned right = file[pos], up = file[pos + 1];
      pos += 2;
      if (x > h.width || right > h.width - x || up >= h.height - r)
        return FormatText(texts::kBmpRleJumpOutsideFormat, right, up, static_cast<long long>(x),
                          static_cast<long long>(r), static_cast<long long>(h.width), static_cast<long long>(h.height));
      x += right, r += up;
    } else {
      // Literal pixels, padded to a 16-bit boundary.
      const std::size_t bytes = four ? (code + 1) / 2 : code;
      const std::size_t padded = (bytes + 1) / 2 * 2;
      if (file.size() - pos < padded) return kEndsEarly;
      if (code > storedWidth - x) return pastEdge(code, x);
      for (unsigned i = 0; i < code && x + i < h.width; ++i) {
        const unsigned index = nth(i, file[pos + (four ? i / 2 : i)]);
        if (!canvas.PutIndex(row + (x + i) * 4, index)) return PastThePalette(h, index);
      }
      x += code;
      pos += padded;
    }
  }
  return {};
}

}  // namespace

std::optional<std::int64_t> BmpPictureWidth(std::span<const std::uint8_t> head) {
  if (head.size() < 22 || head[0] != 'B' || head[1] != 'M') return std::nullopt;
  if (Le32(&head[14]) == kCoreHeaderSize) return Le16(&head[18]);
  if (head.size() < 22 + 4) return std::nullopt;
  return LeI32(&head[18]);
}

std::string DecodeBmpRows(std::span<const std::uint8_t> file, PictureRows& rows) {
  Header h;
  if (auto why = ParseHeader(file, h); !why.empty()) return why;
  if (h.compression == kRle8 || h.compression == kRle4) {
    // Codes may jump about the picture: it is drawn whole first (once the receiver has taken
    // its size). Pixels it skips stay transparent: paper.
    if (auto why = BeginPicture(rows, h.width, h.height); !why.empty()) return why;
    PictureRead canvas = BlankPicture(h.width, h.height);
    if (!canvas.ok()) return canvas.error;
    if (auto why = DecodeRle(file, h, canvas.picture); !why.empty()) return why;
    SendRows(canvas.picture, rows);
    return {};
  }
  const std::uint64_t stride = (static_cast<std::uint64_t>(h.bits) * h.width + 31) / 32 * 4;
  const std::uint64_t byteCount = stride * static_cast<std::uint64_t>(h.height);
  if (file.size() - h.offset < byteCount)
    return FormatText(texts::kBmpPixelArrayShortFormat, static_cast<unsigned long long>(byteCount),
                      static_cast<unsigned long long>(h.offset), static_cast<unsigned long long>(file.size()));
  const auto storedRow = [&](std::int64_t y) {
    const std::int64_t r = h.topDown ? y : h.height - 1 - y;
    return &file[h.offset + static_cast<std::size_t>(r * static_cast<std::int64_t>(stride))];
  };
  // Many 32-bit files leave the alpha bits zero although they mean the picture to be opaque.
  bool opaque = true;
  if (h.channels[3].max) {
    for (std::int64_t y = 0; y < h.height && opaque; ++y) {
      const std::uint8_t* in = storedRow(y);
      for (std::int64_t x = 0; x < h.width && opaque; ++x)
        opaque = !((h.bits == 16 ? Le16(in + 2 * x) : Le32(in + 4 * x)) & h.channels[3].mask);
    }
  }
  if (auto why = BeginPicture(rows, h.width, h.height); !why.empty()) return why;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(h.width) * 4);
  for (std::int64_t y = 0; y < h.height; ++y) {
    if (auto why = DecodeRow(storedRow(y), h, opaque, row.data()); !why.empty()) return why;
    rows.Row(row.data());
  }
  return {};
}

}  // namespace quillon
