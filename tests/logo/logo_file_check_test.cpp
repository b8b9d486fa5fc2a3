// The checks a logo picture passes before conversion, with the texts the user sees.
#include <gtest/gtest.h>

#include "logo/LogoFileCheck.h"
#include "tests/logo/LogoTestFiles.h"

namespace quillon::test {
namespace {

const char* const kNotBmp = "Please select BMP file!";
const char* const kOpenFailed = "Unknown Error\uFF0C when open the BMP file!";
const char* const kDepth = "Colour depth must be 24 bit, Please Reselect!";
const char* const kWidth = "Image's width must be 384 or 640 \uFF0CPlease Reselect !";

struct CheckCase {
  const char* name;
  const char* fileName;
  std::function<std::vector<std::uint8_t>()> content;  // null: no file at all
  std::string expected;                                // empty: the file passes
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint8_t> Bmp(int width) { return MakeBmp24(width, 2, NoisyPixel); }

std::vector<CheckCase> Cases() {
  return {
      {"Width384Passes", "logo.bmp", [] { return Bmp(384); }, ""},
      {"Width640Passes", "logo.bmp", [] { return Bmp(640); }, ""},
      {"UpperCaseExtensionPasses", "LOGO.BMP", [] { return Bmp(384); }, ""},
      {"MixedCaseExtensionPasses", "logo.bMp", [] { return Bmp(640); }, ""},
      {"Width576Refused", "logo.bmp", [] { return Bmp(576); }, kWidth},
      {"Width0Refused", "logo.bmp",
       [] {
         auto b = Bmp(384);
         Put32(b, 18, 0);
         return b;
       },
       kWidth},
      {"EightBitRefused", "logo.bmp",
       [] {
         auto b = Bmp(384);
         Put16(b, 28, 8);
         return b;
       },
       kDepth},
      // Depth is tested before width.
      {"EightBitAndWrongWidthTellsTheDepth", "logo.bmp",
       [] {
         auto b = Bmp(576);
         Put16(b, 28, 8);
         return b;
       },
       kDepth},
      {"PngNameRefusedWhateverItHolds", "logo.png", [] { return Bmp(384); }, kNotBmp},
      {"NoExtensionRefused", "logo", [] { return Bmp(384); }, kNotBmp},
      {"BmpOnlyInTheMiddleRefused", "logo.bmp.txt", [] { return Bmp(384); }, kNotBmp},
      {"MissingFileRefused", "missing.bmp", nullptr, kOpenFailed},
      {"TooShortForTheHeaderRefused", "short.bmp",
       [] {
         auto b = Bmp(384);
         b.resize(30);
         return b;
       },
       kOpenFailed},
  };
}

class LogoFileCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(LogoFileCheckTest, GivesTheMessageForTheFile) {
  TempDir dir;
  const auto path = dir.File(GetParam().fileName);
  if (GetParam().content) WriteBytes(path, GetParam().content());
  EXPECT_EQ(CheckLogoFile(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, LogoFileCheckTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogoFileCheck, RefusesAnEightBitPictureFromImageMagick) {
  TempDir dir;
  const auto path = dir.File("palette.bmp");
  ASSERT_TRUE(
      RunConvert({"-size", "384x64", "gradient:white-black", "-type", "Palette", "-define", "bmp:format=bmp3", path}));
  ASSERT_EQ(ReadBytes(path).at(28), 8) << "ImageMagick wrote another depth";
  EXPECT_EQ(CheckLogoFile(path), kDepth);
}

}  // namespace
}  // namespace quillon::test
