// Threshold and packing, from BMP bytes to the raster as the conversion and the preview make it,
// and the preview drawn back from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>

#include "logo/GreyImage.h"
#include "logo/LogoConversion.h"
#include "logo/LogoRaster.h"
#include "logo/LogoTones.h"
#include "logo/Picture.h"
#include "logo/RasterPng.h"
#include "tests/logo/LogoTestFiles.h"

namespace quillon::test {
namespace {

// Turns small pictures into printer rasters and back, and checks every byte on the way. Each
// RasterCase is encoded as a 24-bit BMP, decoded, converted, and compared both with a raster built
// from its dot rule and with bytes written out by hand. The separate dot-picture route must give
// the same raster. The remaining tests feed ThresholdPixels, DrawLogoRaster and WriteRasterPng
// directly, among them rasters one byte too short for their size.
constexpr Bgr kWhite{255, 255, 255};
constexpr Bgr kBlack{0, 0, 0};

PictureFn Plain(Bgr c) {
  return [c](int, int) { return c; };
}

struct RasterCase {
  const char* name;
  int width;
  int height;
  PictureFn picture;
  std::function<bool(int x, int y)> dot;                         // the dots the printer must print
  // Checked besides RasterOf, so a packing mistake shared by that helper and the converter still
  // shows. A row of 384 dots takes 48 bytes, so offset 95 ends the second row and 143 the third.
  std::vector<std::pair<std::size_t, std::uint8_t>> knownBytes;  // raster offsets spelled out
};

// Lets GoogleTest name the case in a failure instead of dumping the struct's bytes.
void PrintTo(const RasterCase& c, std::ostream* os) { *os << c.name; }

// Colours are in blue, green, red order, so {0, 0, 255} is red. Its plain mean is 85, which
// prints, while yellow's 510 / 3 = 170 is above the cut at 165 and stays white. {165, 166, 166}
// adds up to 497, and 497 / 3 rounds down to 165, so it prints too.
std::vector<RasterCase> Cases() {
  const auto all = [](int, int) { return true; };
  const auto none = [](int, int) { return false; };
  return {
      {"Grey165PrintsADot", 384, 2, Plain({165, 165, 165}), all, {{0, 0xFF}, {95, 0xFF}}},
      {"Grey166StaysWhite", 384, 2, Plain({166, 166, 166}), none, {{0, 0x00}}},
      {"MeanRoundsDown", 384, 2, Plain({165, 166, 166}), all, {{0, 0xFF}}},
      {"PureRedPrints", 384, 2, Plain({0, 0, 255}), all, {{0, 0xFF}}},
      {"PureYellowStaysWhite", 384, 2, Plain({0, 255, 255}), none, {{0, 0x00}}},
      {"AllWhiteIsZeros", 640, 3, Plain(kWhite), none, {}},
      {"AllBlackIsOnes", 640, 3, Plain(kBlack), all, {}},
      {"FirstPixelIsTheHighBit",
       384,
       1,
       [](int x, int) { return x == 0 ? kBlack : kWhite; },
       [](int x, int) { return x == 0; },
       {{0, 0x80}, {1, 0x00}}},
      {"EighthPixelIsTheLowBit",
       384,
       1,
       [](int x, int) { return x == 7 || x == 8 ? kBlack : kWhite; },
       [](int x, int) { return x == 7 || x == 8; },
       {{0, 0x01}, {1, 0x80}}},
      {"TopRowComesFirst",
       384,
       3,
       [](int, int y) { return y == 0 ? kBlack : kWhite; },
       [](int, int y) { return y == 0; },
       {{0, 0xFF}, {47, 0xFF}, {48, 0x00}}},
      {"BottomRowComesLast",
       384,
       3,
       [](int, int y) { return y == 2 ? kBlack : kWhite; },
       [](int, int y) { return y == 2; },
       {{0, 0x00}, {96, 0xFF}, {143, 0xFF}}},
      {"Noisy384x100Is4800Bytes", 384, 100, NoisyPixel, [](int x, int y) { return PrintsDot(NoisyPixel(x, y)); }, {}},
      {"Noisy640x9", 640, 9, NoisyPixel, [](int x, int y) { return PrintsDot(NoisyPixel(x, y)); }, {}},
  };
}

// The bool picks the order in which the BMP stores its rows; the expected raster is the same for
// both.
class LogoRasterTest : public ::testing::TestWithParam<std::tuple<RasterCase, bool>> {};

TEST_P(LogoRasterTest, GivesThePrintersRaster) {
  const auto& [c, topDown] = GetParam();
  const PictureRead read = DecodeBmpPicture(MakeBmp24(c.width, c.height, c.picture, topDown));
  ASSERT_TRUE(read.ok()) << read.error;
  const LogoConversion logo = ConvertLogoPicture(read.picture, {});
  ASSERT_TRUE(logo.ok()) << logo.error;
  const auto& raster = logo.raster;

  // The cast makes the product a std::size_t. The division is exact because the widths used, 384
  // and 640, are multiples of 8.
  ASSERT_EQ(raster.size(), static_cast<std::size_t>(c.width) * c.height / 8);
  EXPECT_EQ(raster, RasterOf(c.width, c.height, c.dot));
  for (const auto& [offset, value] : c.knownBytes) EXPECT_EQ(raster.at(offset), value) << "byte " << offset;
  // The preview thresholds into a dot picture and packs that on its own: it must show what is sent.
  EXPECT_EQ(PackLogoRaster(ToneDots(PictureToGrey(read.picture), LogoDither::kThreshold)), raster);
}

// The suffix keeps the names of the two row orders apart, as GoogleTest needs unique names within
// a suite.
INSTANTIATE_TEST_SUITE_P(Cases, LogoRasterTest, ::testing::Combine(::testing::ValuesIn(Cases()), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_TopDown" : "_BottomUp");
                         });

TEST(LogoRaster, ThresholdLeavesOnlyDotsByTheRule) {
  std::uint8_t ramp[256];
  for (int g = 0; g < 256; ++g) ramp[g] = static_cast<std::uint8_t>(g);
  for (int level : {0, 100, kDefaultLogoLevel, 254, 255}) {
    std::uint8_t dots[256];
    // 7 is neither a dot nor paper, so a pixel that ThresholdPixels skips fails the check below.
    std::fill(std::begin(dots), std::end(dots), 7);
    ThresholdPixels(ramp, 256, level, dots);
    for (int g = 0; g < 256; ++g) ASSERT_EQ(dots[g], g <= level ? 1 : 0) << "grey " << g << " level " << level;
  }
}

TEST(LogoRaster, PreviewMatchesTheThresholdedPictureDotForDot) {
  const int w = 640, h = 7;
  const auto raster = ExpectedRaster(w, h, NoisyPixel);
  std::map<std::pair<int, int>, std::uint32_t> drawn;
  int calls = 0;
  DrawLogoRaster(raster, w, h, [&](int x, int y, std::uint32_t colour) {
    // The map alone would hide a pixel drawn twice, since the second colour replaces the first;
    // the counter shows it.
    ++calls;
    drawn[{x, y}] = colour;
  });
  EXPECT_EQ(calls, w * h);
  ASSERT_EQ(drawn.size(), static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ((drawn[{x, y}]), PrintsDot(NoisyPixel(x, y)) ? 0x000000u : 0xFFFFFFu) << x << "," << y;
}

TEST(LogoRaster, ShortRasterDrawsNothing) {
  int calls = 0;
  // One row of 384 dots needs 48 bytes. With 47 not even the complete part may be drawn.
  DrawLogoRaster(std::vector<std::uint8_t>(47), 384, 1, [&](int, int, std::uint32_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(RasterPng, RefusalsNameThePictureAndThePath) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(WriteRasterPng(dir.File("a.png"), std::vector<std::uint8_t>(47), 384, 1, &error));
  EXPECT_EQ(error, "The raster does not match a picture of 384 x 1.");
  const std::string nowhere = dir.File("no/such/folder.png");
  // The raster has its full 48 bytes this time, so the missing folder is what causes the refusal.
  // The same error string is reused and must hold the new message alone.
  EXPECT_FALSE(WriteRasterPng(nowhere, std::vector<std::uint8_t>(48), 384, 1, &error));
  EXPECT_EQ(error, "Can not write " + nowhere + ": " + std::strerror(ENOENT));
}

}  // namespace
}  // namespace quillon::test
