// Phone photos stored sideways with an Exif orientation tag come out upright, turned or
// mirrored as the tag says; a tag that cannot be read leaves the picture as stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "logo/Orientation.h"
#include "logo/Picture.h"
#include "tests/logo/LogoTestFiles.h"

namespace quillon::test {
namespace {

constexpr int kW = 32, kH = 16;

// Black in the top-left quarter, white elsewhere: blocks that JPEG keeps sharp.
Bgr Quarter(int x, int y) { return x < kW / 2 && y < kH / 2 ? Bgr{0, 0, 0} : Bgr{255, 255, 255}; }

// The TIFF structure of an Exif block with IFD0 holding the orientation and one tag before it.
std::vector<std::uint8_t> ExifTiff(int orientation, bool bigEndian) {
  std::vector<std::uint8_t> t;
  const auto put = [&](std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) t.push_back(static_cast<std::uint8_t>(v >> (8 * (bigEndian ? size - 1 - i : i))));
  };
  t.push_back(bigEndian ? 'M' : 'I'), t.push_back(bigEndian ? 'M' : 'I');
  put(42, 2), put(8, 4);
  put(2, 2);                                                 // two entries
  put(0x010F, 2), put(2, 2), put(4, 4), put(0x41424300, 4);  // Make, "ABC"
  put(0x0112, 2), put(3, 2), put(1, 4), put(orientation, 2), put(0, 2);
  put(0, 4);  // no further IFD
  return t;
}

// The JPEG with an APP1 Exif segment after its APP0.
std::vector<std::uint8_t> WithExif(std::vector<std::uint8_t> jpeg, const std::vector<std::uint8_t>& tiff) {
  const std::uint8_t head[] = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  // Sized at once: growing a ten-byte vector here draws a false -Warray-bounds from GCC 12.
  std::vector<std::uint8_t> segment(std::size(head) + tiff.size());
  std::copy(std::begin(head), std::end(head), segment.begin());
  std::copy(tiff.begin(), tiff.end(), segment.begin() + static_cast<std::ptrdiff_t>(std::size(head)));
  segment[2] = static_cast<std::uint8_t>((segment.size() - 2) >> 8);
  segment[3] = static_cast<std::uint8_t>(segment.size() - 2);
  std::size_t at = 2;
  if (jpeg.at(2) == 0xFF && jpeg.at(3) == 0xE0) at = 4 + (jpeg.at(4) << 8 | jpeg.at(5));
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
  return jpeg;
}

std::vector<std::uint8_t> QuarterJpeg(const TempDir& dir) {
  WritePpm(dir.File("q.ppm"), kW, kH, Quarter);
  if (!RunConvert({dir.File("q.ppm"), "-quality", "95", dir.File("q.jpg")})) return {};
  return ReadBytes(dir.File("q.jpg"));
}

enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

struct TurnCase {
  int orientation;
  bool swapped;  // width and height trade places
  Corner black;  // where the black quarter ends up
};

TEST(PictureOrientation, JpegsAreTurnedAsTheirExifTagSays) {
  TempDir dir;
  const std::vector<std::uint8_t> jpeg = QuarterJpeg(dir);
  ASSERT_FALSE(jpeg.empty()) << "ImageMagick could not write the JPEG";
  const TurnCase cases[] = {{1, false, kTopLeft},    {2, false, kTopRight}, {3, false, kBottomRight},
                            {4, false, kBottomLeft}, {5, true, kTopLeft},   {6, true, kTopRight},
                            {7, true, kBottomRight}, {8, true, kBottomLeft}};
  for (bool bigEndian : {false, true})
    for (const TurnCase& c : cases) {
      SCOPED_TRACE("orientation " + std::to_string(c.orientation) + (bigEndian ? " MM" : " II"));
      const PictureRead read = DecodePicture(WithExif(jpeg, ExifTiff(c.orientation, bigEndian)));
      ASSERT_TRUE(read.ok()) << read.error;
      const Picture& p = read.picture;
      EXPECT_EQ(p.width, c.swapped ? kH : kW);
      EXPECT_EQ(p.height, c.swapped ? kW : kH);
      if (p.width != (c.swapped ? kH : kW)) continue;
      // The centre of each quarter, by its red channel.
      const auto dark = [&p](Corner corner) {
        const int x = (corner == kTopRight || corner == kBottomRight ? 3 : 1) * p.width / 4;
        const int y = (corner == kBottomLeft || corner == kBottomRight ? 3 : 1) * p.height / 4;
        return p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4] < 64;
      };
      for (Corner corner : {kTopLeft, kTopRight, kBottomLeft, kBottomRight})
        EXPECT_EQ(dark(corner), corner == c.black) << "corner " << corner;
    }
}

TEST(PictureOrientation, ADamagedOrStrangeTagMeansUpright) {
  const auto withEntry = [](std::size_t at, std::uint8_t v) {
    auto t = ExifTiff(6, false);
    t.at(at) = v;
    return t;
  };
  auto cut = ExifTiff(6, false);
  cut.resize(24);  // ends inside the orientation entry
  const std::vector<std::uint8_t> blocks[] = {
      {},
      cut,
      withEntry(0, 'X'),  // neither byte order
      withEntry(2, 43),   // not TIFF
      withEntry(4, 200),  // IFD0 past the end
      withEntry(24, 4),   // the orientation as a LONG
      withEntry(30, 9),   // no orientation Exif knows
      withEntry(30, 0),
  };
  EXPECT_EQ(ExifOrientation(ExifTiff(6, false)), 6);
  for (const auto& b : blocks) EXPECT_EQ(ExifOrientation(b), 1) << ::testing::PrintToString(b);
  // A segment that is not Exif, such as XMP in APP1.
  const std::string xmp = "http://ns.adobe.com/xap/1.0/";
  EXPECT_EQ(ExifSegmentOrientation({reinterpret_cast<const std::uint8_t*>(xmp.data()), xmp.size()}), 1);
}

}  // namespace
}  // namespace quillon::test
