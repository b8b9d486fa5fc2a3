#include "logo/Picture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace quillon {

std::string CheckPictureSize(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0)
    return "The picture has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ").";
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPicturePixels)
    return "The picture (" + std::to_string(width) + " x " + std::to_string(height) + ") is larger than " +
           std::to_string(kMaxPicturePixels / 1'000'000) + " million pixels; make it smaller first.";
  return {};
}

PictureRead BlankPicture(std::int64_t width, std::int64_t height) {
  PictureRead out;
  if (auto why = CheckPictureSize(width, height); !why.empty()) {
    out.error = std::move(why);
    return out;
  }
  try {
    out.picture.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  } catch (const std::bad_alloc&) {
    out.error = "Not enough memory to read the picture.";
    return out;
  }
  out.picture.width = static_cast<int>(width);
  out.picture.height = static_cast<int>(height);
  return out;
}

PictureFormat SniffPictureFormat(std::span<const std::uint8_t> head) {
  const auto starts = [&head](std::initializer_list<std::uint8_t> magic) {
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

PictureRead DecodePicture(std::span<const std::uint8_t> file) {
  switch (SniffPictureFormat(file)) {
    case PictureFormat::kBmp: return DecodeBmpPicture(file);
    case PictureFormat::kPng: return DecodePngPicture(file);
    case PictureFormat::kJpeg: return DecodeJpegPicture(file);
    case PictureFormat::kGif: return DecodeGifPicture(file);
    case PictureFormat::kUnknown: break;
  }
  PictureRead out;
  out.error = "The file is not a BMP, PNG, JPEG or GIF picture.";
  return out;
}

PictureRead ReadPicture(const std::string& path) {
  PictureRead out;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    out.error = "Can not open the picture " + path + ": " + std::strerror(errno);
    return out;
  }
  long size = -1;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
    out.error = "Can not read the picture " + path + ".";
    return out;
  }
  if (static_cast<std::uint64_t>(size) > kMaxPictureFileBytes) {
    out.error = "The picture " + path + " is larger than " + std::to_string(kMaxPictureFileBytes >> 20) + " MiB.";
    return out;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    out.error = "Not enough memory to read the picture.";
    return out;
  }
  // The file may have shrunk since its size was taken; decode what is there.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  if (std::ferror(file.get())) {
    out.error = "Can not read the picture " + path + ".";
    return out;
  }
  return DecodePicture(bytes);
}

}  // namespace quillon
