// The checks every picture passes before conversion: the name must be a picture's, the file
// must open, and BMPs keep to the printer's widths unless a width is chosen.
#include <gtest/gtest.h>

#include "logo/LogoFileCheck.h"
#include "tests/logo/LogoTestFiles.h"

namespace quillon::test {
namespace {

// Feeds small files made in memory to CheckLogoPicture and compares the message it returns as a
// whole string. Each row from Cases() pairs a file name with a maker of bytes and the width
// choice. The test writes those bytes under that name in a directory of its own, or writes nothing
// when the maker is null, and then runs the check.
struct PictureCheckCase {
  const char* name;
  const char* fileName;
  std::function<std::vector<std::uint8_t>()> content;  // null: no file at all
  bool widthChosen;
  std::string expected;  // empty: the file passes
};

void PrintTo(const PictureCheckCase& c, std::ostream* os) { *os << c.name; }

// Only the signature and the start of the first chunk. Rows that expect this to pass show that the
// check needs no complete picture.
const std::vector<std::uint8_t> kPngStart{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
const std::vector<std::uint8_t> kJpegStart{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};

// One row of 24-bit pixels behind a 14-byte file header and a 12-byte core header, so the pixels
// start at 26. Width and height are 16-bit here, at offsets 18 and 20. The row gets no padding,
// which fits widths divisible by 4 such as 384 and 500.
std::vector<std::uint8_t> Os2Bmp(int width) {
  std::vector<std::uint8_t> b(26 + 3 * width, 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 10, 26);
  Put32(b, 14, 12);
  Put16(b, 18, static_cast<std::uint16_t>(width));
  Put16(b, 20, 1);
  Put16(b, 22, 1);
  Put16(b, 24, 24);
  return b;
}

std::vector<PictureCheckCase> Cases() {
  const std::string openPng = "Unknown Error\uFF0C when open the PNG file!";
  return {
      {"UpperCaseJpegName", "LOGO.JPG", [] { return kJpegStart; }, false, ""},
      {"PngNamedJpegPasses", "logo.jpeg", [] { return kPngStart; }, false, ""},
      {"BmpNamedGifRefused", "logo.gif", [] { return MakeBmp24(384, 1, NoisyPixel); }, false, kLogoNotBmpText},
      {"Os2BmpAt384Passes", "os2.bmp", [] { return Os2Bmp(384); }, false, ""},
      {"Os2BmpAt500Refused", "os2.bmp", [] { return Os2Bmp(500); }, false, kLogoWidthText},
      {"Os2BmpAt500WithAWidthPasses", "os2.bmp", [] { return Os2Bmp(500); }, true, ""},
      {"MissingPng", "gone.png", nullptr, false, openPng},
      {"MissingBmp", "gone.bmp", nullptr, false, kLogoOpenFailedText},
      {"BmpTooShortForItsWidth", "short.bmp",
       [] {
         // The BMP signature is there, but the file ends before any width field.
         return std::vector<std::uint8_t>{'B', 'M', 0, 0};
       },
       false, kLogoOpenFailedText},
      {"EmptyPngRefused", "empty.png", [] { return std::vector<std::uint8_t>{}; }, false,
       "The file is not a BMP, PNG, JPEG or GIF picture."},
  };
}

class LogoPictureCheck : public ::testing::TestWithParam<PictureCheckCase> {};

TEST_P(LogoPictureCheck, GivesTheMessageForTheFile) {
  TempDir dir;
  const auto path = dir.File(GetParam().fileName);
  if (GetParam().content) WriteBytes(path, GetParam().content());
  EXPECT_EQ(CheckLogoPicture(path, GetParam().widthChosen), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, LogoPictureCheck, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon::test
