#include "logo/PngTruecolour.h"

#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/TextFormat.h"
#include "logo/LargeBuffer.h"
#include "logo/LogoTexts.h"

namespace quillon {
namespace {

std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Where the zlib stream lies: the data of the first run of IDAT chunks. Nothing when the
// chunks are not whole; `crcFailed` when one of them does not match its CRC.
struct IdatParts {
  std::vector<std::span<const std::uint8_t>> parts;
  std::size_t total = 0;
  bool crcFailed = false;
};

std::optional<IdatParts> FindIdat(std::span<const std::uint8_t> file) {
  std::size_t at = 8;  // past the signature
  bool inIdat = false;
  IdatParts idat;
  while (file.size() - at >= 12) {
    const std::uint32_t length = Be32(&file[at]);
    if (length > 0x7FFFFFFFu || length > file.size() - at - 12) return std::nullopt;
    const std::uint8_t* type = &file[at + 4];
    const bool isIdat = std::memcmp(type, "IDAT", 4) == 0;
    if (inIdat && !isIdat) break;
    if (isIdat) {
      inIdat = true;
      if (libdeflate_crc32(0, type, length + 4) != Be32(&file[at + 8 + length])) {
        idat.crcFailed = true;
        return idat;
      }
      idat.parts.emplace_back(type + 4, length);
      idat.total += length;
    }
    at += 12 + length;
  }
  if (idat.total == 0) return std::nullopt;
  return idat;
}

std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

constexpr std::uint8_t kLastFilter = 4;

// libspng's code for a stream whose checksum fails, so that both paths give the same reason.
constexpr int kAdlerMismatch = SPNG_EIDAT_STREAM;

// Undoes a row's filter (one PNG has) in place against the row above, all zero for the first.
void Unfilter(std::uint8_t type, std::uint8_t* row, const std::uint8_t* up, std::size_t n) {
  constexpr std::size_t bpp = 3;
  switch (type) {
    case 1:  // Sub
      for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
      break;
    case 2:  // Up
      for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + up[i]);
      break;
    case 3:  // Average
      for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (up[i] >> 1));
      for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - bpp] + up[i]) >> 1));
      break;
    case kLastFilter:  // Paeth
      for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<std::uint8_t>(row[i] + up[i]);
      for (std::size_t i = bpp; i < n; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + Paeth(row[i - bpp], up[i], up[i - bpp]));
      break;
    default: break;  // None
  }
}

struct Decompressor {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  ~Decompressor() {
    if (d) libdeflate_free_decompressor(d);
  }
};

}  // namespace

std::string PngUnreadable(int spngError) { return FormatText(texts::kPngUnreadableFormat, spng_strerror(spngError)); }

TruecolourOutcome DecodeTruecolourPngRows(std::span<const std::uint8_t> file, PngHeader header, PictureRows& rows) {
  TruecolourOutcome outcome;
  const std::size_t stride = static_cast<std::size_t>(header.width) * 3;
  const std::size_t filtered = (stride + 1) * header.height;
  // Past this the size check refuses the picture; libspng's path says so.
  if (!CheckPictureSize(header.width, header.height).empty()) return outcome;
  try {
    const std::optional<IdatParts> idat = FindIdat(file);
    // Deflate makes at most about 1032 bytes of one, and no sane encoder spends much more than
    // a byte on one: pixel data far too short or too long for the picture is left to libspng,
    // which reads it a row at a time, before anything large is allocated.
    if (idat && idat->crcFailed) {
      outcome.result = PngUnreadable(SPNG_ECHUNK_CRC);
      return outcome;
    }
    if (!idat || idat->total * 1032 + 1024 < filtered || idat->total > filtered + filtered / 4 + 1024) return outcome;
    if (auto why = BeginPicture(rows, header.width, header.height); !why.empty()) {
      outcome.result = std::move(why);
      return outcome;
    }
    outcome.begun = true;
    LargeBuffer stream(idat->total);
    std::uint8_t* end = stream.data();
    for (const auto& part : idat->parts) end = std::copy(part.begin(), part.end(), end);
    LargeBuffer pixels(filtered);
    Decompressor inflater;
    if (!inflater.d) return outcome;
    // The zlib wrapper is taken apart here so that a wrong checksum, unlike any other fault,
    // is known for what it is: the pixel data is damaged, and libspng would find no more.
    const std::uint8_t* z = stream.data();
    if (stream.size() < 6 || (z[0] & 0x0F) != 8 || (z[0] >> 4) > 7 || (z[1] & 0x20) || (z[0] * 256 + z[1]) % 31)
      return outcome;
    std::size_t used = 0;
    // The whole stream must make exactly the picture and nothing follow it.
    if (libdeflate_deflate_decompress_ex(inflater.d, z + 2, stream.size() - 6, pixels.data(), filtered, &used,
                                         nullptr) != LIBDEFLATE_SUCCESS ||
        used != stream.size() - 6)
      return outcome;
    if (libdeflate_adler32(1, pixels.data(), filtered) != Be32(z + stream.size() - 4)) {
      outcome.result = PngUnreadable(kAdlerMismatch);
      return outcome;
    }
    // Every filter type is looked at before the first row goes out, so that a bad one still
    // leaves the whole file to libspng.
    for (std::uint32_t y = 0; y < header.height; ++y)
      if (pixels.data()[y * (stride + 1)] > kLastFilter) return outcome;
    const std::vector<std::uint8_t> zeros(stride, 0);
    const std::uint8_t* up = zeros.data();
    for (std::uint32_t y = 0; y < header.height; ++y) {
      std::uint8_t* row = pixels.data() + y * (stride + 1);
      Unfilter(row[0], row + 1, up, stride);
      rows.RowRgb(row + 1);
      up = row + 1;
    }
    outcome.result = std::string();
  } catch (const std::bad_alloc&) {
    // libspng reads a row at a time, in far less memory.
  }
  return outcome;
}

}  // namespace quillon
