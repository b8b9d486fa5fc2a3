/*
 * Carries decoded pixels from a format's decoder to a PictureRows receiver, or gathers them into a
 * whole Picture. The file's first bytes choose the decoder, which announces the size and then
 * hands over rows from the top. The whole-picture calls run those same row decoders with a
 * PictureCollector as the receiver. Reasons for failure travel as strings, an empty one meaning
 * success, and the first one met ends the work.
 */
#include "logo/Picture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/TextFormat.h"
#include "logo/FileBytes.h"
#include "logo/LogoTexts.h"

namespace quillon {
namespace {

// Runs decode at once, while the collector still refers to out.picture, so the callers' lambdas
// may capture by reference.
template <typename Decode>
PictureRead Collect(Decode decode) {
  PictureRead out;
  PictureCollector collector(out.picture);
  try {
    out.error = decode(collector);
  } catch (const std::bad_alloc&) {
    out.error = texts::kNoMemoryToRead;
  }
  // Decoding can fail after some rows have arrived; the half-filled picture is dropped and its
  // memory freed.
  if (!out.ok()) out.picture = Picture{};
  return out;
}

}  // namespace

std::string PictureCollector::Begin(int width, int height) {
  out_.width = width;
  out_.height = height;
  out_.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Points into rgba, which must not be resized while rows are still coming.
  next_ = out_.rgba.data();
  return {};
}

// Needs Begin first and at most height rows after it, since next_ just moves on by one row per
// call.
void PictureCollector::Row(const std::uint8_t* rgba) {
  const std::size_t n = static_cast<std::size_t>(out_.width) * 4;
  std::memcpy(next_, rgba, n);
  next_ += n;
}

void PictureRows::RowRgb(const std::uint8_t* rgb) {
  // BeginPicture sets width_, not Begin, so a receiver relying on this default must be started
  // through BeginPicture. Two pixels, 6 bytes of RGB, become 8 bytes here.
  const std::size_t width = width_;
  expanded_.resize(width * 4);
  for (std::size_t i = 0; i < width; ++i) {
    expanded_[4 * i] = rgb[3 * i], expanded_[4 * i + 1] = rgb[3 * i + 1], expanded_[4 * i + 2] = rgb[3 * i + 2];
    expanded_[4 * i + 3] = 255;
  }
  Row(expanded_.data());
}

std::string CheckPictureSize(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0)
    return FormatText(texts::kPictureEmptyFormat, static_cast<long long>(width), static_cast<long long>(height));
  // Both sides are positive by now, so the casts keep their values, and two 32-bit sides cannot
  // overflow the 64-bit product. 8000 x 5000 just passes; 8001 x 5000 is refused.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPicturePixels)
    return FormatText(texts::kPictureTooManyPixelsFormat, static_cast<long long>(width), static_cast<long long>(height),
                      static_cast<unsigned long long>(kMaxPicturePixels / 1'000'000));
  return {};
}

std::string BeginPicture(PictureRows& rows, std::int64_t width, std::int64_t height) {
  if (auto why = CheckPictureSize(width, height); !why.empty()) return why;
  rows.width_ = static_cast<std::size_t>(width);
  // The casts to int lose nothing: with both sides at least 1 and the product bounded, neither
  // side exceeds 40 million.
  return rows.Begin(static_cast<int>(width), static_cast<int>(height));
}

std::string SendPicture(const Picture& picture, PictureRows& rows) {
  if (auto why = BeginPicture(rows, picture.width, picture.height); !why.empty()) return why;
  SendRows(picture, rows);
  return {};
}

// The receiver must already have been told this picture's size, and rgba must hold width * height
// * 4 bytes.
void SendRows(const Picture& picture, PictureRows& rows) {
  const std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
  for (int y = 0; y < picture.height; ++y) rows.Row(picture.rgba.data() + y * stride);
}

PictureRead BlankPicture(std::int64_t width, std::int64_t height) {
  PictureRead out;
  if (auto why = CheckPictureSize(width, height); !why.empty()) {
    out.error = std::move(why);
    return out;
  }
  try {
    // Zero bytes make alpha 0. The size is set only after this succeeds, so a refusal leaves a 0 x
    // 0 picture.
    out.picture.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  } catch (const std::bad_alloc&) {
    out.error = texts::kNoMemoryToRead;
    return out;
  }
  out.picture.width = static_cast<int>(width);
  out.picture.height = static_cast<int>(height);
  return out;
}

PictureFormat SniffPictureFormat(std::span<const std::uint8_t> head) {
  const auto starts = [&head](std::initializer_list<std::uint8_t> magic) {
    // The length is compared first, so an empty or short head matches nothing instead of being
    // read past its end.
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  if (starts({'B', 'M'})) return PictureFormat::kBmp;
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return PictureFormat::kPng;
  if (starts({0xFF, 0xD8, 0xFF})) return PictureFormat::kJpeg;
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return PictureFormat::kGif;
  return PictureFormat::kUnknown;
}

const char* PictureFormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kBmp: return "BMP";
    case PictureFormat::kPng: return "PNG";
    case PictureFormat::kJpeg: return "JPEG";
    case PictureFormat::kGif: return "GIF";
    case PictureFormat::kUnknown: break;
  }
  return "unknown";
}

std::string DecodePictureRows(std::span<const std::uint8_t> file, PictureRows& rows) {
  switch (SniffPictureFormat(file)) {
    case PictureFormat::kBmp: return DecodeBmpRows(file, rows);
    case PictureFormat::kPng: return DecodePngRows(file, rows);
    case PictureFormat::kJpeg: return DecodeJpegRows(file, rows);
    case PictureFormat::kGif: return DecodeGifRows(file, rows);
    case PictureFormat::kUnknown: break;
  }
  return texts::kNotAnyPicture;
}

std::string ReadPictureRows(const std::string& path, PictureRows& rows) {
  FileBytes file;
  // A file that cannot be opened is reported before the receiver hears of any picture.
  if (auto why = file.Open(path); !why.empty()) return why;
  return DecodePictureRows(file.Bytes(), rows);
}

PictureRead DecodePicture(std::span<const std::uint8_t> file) {
  return Collect([&](PictureRows& rows) { return DecodePictureRows(file, rows); });
}
PictureRead ReadPicture(const std::string& path) {
  return Collect([&](PictureRows& rows) { return ReadPictureRows(path, rows); });
}
// Goes straight to the one decoder without sniffing the content, as do the three below.
PictureRead DecodeBmpPicture(std::span<const std::uint8_t> file) {
  return Collect([&](PictureRows& rows) { return DecodeBmpRows(file, rows); });
}
PictureRead DecodePngPicture(std::span<const std::uint8_t> file) {
  return Collect([&](PictureRows& rows) { return DecodePngRows(file, rows); });
}
PictureRead DecodeJpegPicture(std::span<const std::uint8_t> file) {
  return Collect([&](PictureRows& rows) { return DecodeJpegRows(file, rows); });
}
PictureRead DecodeGifPicture(std::span<const std::uint8_t> file) {
  return Collect([&](PictureRows& rows) { return DecodeGifRows(file, rows); });
}

}  // namespace quillon
