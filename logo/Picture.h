#pragma once
// A picture as every reader hands it over, whatever the file format: 8-bit red, green, blue and
// alpha (straight, 255 opaque) per pixel, rows from the top, no padding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillon {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct PictureRead {
  Picture picture;    // meaningful only when ok()
  std::string error;  // why the file cannot be read
  bool ok() const { return error.empty(); }
};

// The largest picture we decode: 40 million pixels (8000 x 5000) is past any phone photo a shop
// sends, and it bounds what a hostile header can make us allocate (160 MB of pixels).
constexpr std::uint64_t kMaxPicturePixels = 40'000'000;

// Empty when a picture of this size may be decoded, otherwise why not.
std::string CheckPictureSize(std::int64_t width, std::int64_t height);

// A picture of the size with every pixel transparent, or a refusal when too large.
PictureRead BlankPicture(std::int64_t width, std::int64_t height);

enum class PictureFormat { kUnknown, kBmp, kPng, kJpeg, kGif };

// The format the first bytes of a file announce.
PictureFormat SniffPictureFormat(std::span<const std::uint8_t> head);
const char* PictureFormatName(PictureFormat format);

// Where a reader hands its pixels, a row at a time from the top, so that a caller that wants
// less than the whole picture in colour (the conversion wants it grey, at the print width)
// never holds it.
class PictureRows {
 public:
  virtual ~PictureRows() = default;
  // The picture's size, once, before any row; a non-empty answer refuses the picture.
  virtual std::string Begin(int width, int height) = 0;
  // The next row, width pixels of RGBA.
  virtual void Row(const std::uint8_t* rgba) = 0;
  // The next row of an opaque picture, width pixels of RGB; readers that have them so use it to
  // save a pass. By default made RGBA and handed to Row.
  virtual void RowRgb(const std::uint8_t* rgb);

 private:
  friend std::string BeginPicture(PictureRows& rows, std::int64_t width, std::int64_t height);
  std::size_t width_ = 0;  // as BeginPicture announced it
  std::vector<std::uint8_t> expanded_;
};

// Collects the rows into a whole picture, for a reader that must hold it before handing it on.
class PictureCollector : public PictureRows {
 public:
  explicit PictureCollector(Picture& out) : out_(out) {}
  std::string Begin(int width, int height) override;
  void Row(const std::uint8_t* rgba) override;

 private:
  Picture& out_;
  std::uint8_t* next_ = nullptr;
};

// For readers: the size check, then the receiver's own.
std::string BeginPicture(PictureRows& rows, std::int64_t width, std::int64_t height);
// Hands a whole picture over, row by row: with its size first, or (SendRows) after a
// BeginPicture that was made before the picture was drawn.
std::string SendPicture(const Picture& picture, PictureRows& rows);
void SendRows(const Picture& picture, PictureRows& rows);

// Decoding by the format the content announces, whatever the file is called. Each returns
// empty on success, otherwise why the picture cannot be read (rows handed over are then void).
std::string DecodePictureRows(std::span<const std::uint8_t> file, PictureRows& rows);
std::string ReadPictureRows(const std::string& path, PictureRows& rows);
// One decoder per format; each refuses what it cannot read with a message, never a crash.
std::string DecodeBmpRows(std::span<const std::uint8_t> file, PictureRows& rows);
std::string DecodePngRows(std::span<const std::uint8_t> file, PictureRows& rows);
std::string DecodeJpegRows(std::span<const std::uint8_t> file, PictureRows& rows);
std::string DecodeGifRows(std::span<const std::uint8_t> file, PictureRows& rows);

// The same, collected into a whole picture.
PictureRead DecodePicture(std::span<const std::uint8_t> file);
PictureRead ReadPicture(const std::string& path);
PictureRead DecodeBmpPicture(std::span<const std::uint8_t> file);
PictureRead DecodePngPicture(std::span<const std::uint8_t> file);
PictureRead DecodeJpegPicture(std::span<const std::uint8_t> file);
PictureRead DecodeGifPicture(std::span<const std::uint8_t> file);

}  // namespace quillon
