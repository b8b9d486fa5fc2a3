// From pictures to dots: grey, scaling to the print width, the threshold and the dithers with
// their level, checked on what they must keep (tones, paper, exact thresholds) and against
// ImageMagick's threshold of the same file.
#include <gtest/gtest.h>

#include <numeric>

#include "logo/GreyImage.h"
#include "logo/LogoConversion.h"
#include "logo/LogoTones.h"
#include "tests/logo/LogoTestFiles.h"

namespace quillon::test {
namespace {

GreyImage Flat(int w, int h, std::uint8_t grey) {
  return {w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, grey)};
}

double Share(const DotImage& d) {
  return static_cast<double>(std::accumulate(d.dots.begin(), d.dots.end(), 0)) / static_cast<double>(d.dots.size());
}

TEST(LogoGrey, PlainMeanAndTransparencyIsPaper) {
  struct Case {
    std::array<std::uint8_t, 4> rgba;
    int grey;
  };
  const Case cases[] = {
      {{255, 0, 0, 255}, 85},       // no luminance weights
      {{166, 166, 165, 255}, 165},  // the mean rounds down
      {{0, 0, 0, 0}, 255},          // transparent black is paper
      {{0, 0, 0, 128}, 127},        // half covered
      {{255, 255, 255, 0}, 255},
  };
  for (const Case& c : cases) {
    Picture p{1, 1, {c.rgba.begin(), c.rgba.end()}};
    EXPECT_EQ(PictureToGrey(p).grey.at(0), c.grey) << int(c.rgba[0]) << "," << int(c.rgba[3]);
  }
}

TEST(LogoScale, HeightKeepsTheAspectRatioRounded) {
  struct Case {
    int w, h, width, height;
  };
  const Case cases[] = {{800, 600, 384, 288},    {1000, 333, 384, 128}, {3, 1, 384, 128},     {640, 1, 384, 1},
                        {1600, 5000, 640, 2000}, {2, 1, 3, 2},          {384, 100, 384, 100}, {100, 1, 640, 6}};
  for (const Case& c : cases)
    EXPECT_EQ(ScaledHeight(c.w, c.h, c.width), c.height) << c.w << "x" << c.h << "->" << c.width;
}

TEST(LogoScale, ShrinkingAveragesTheCoveredArea) {
  // A fine checkerboard is a mid grey when halved, not black or white stripes.
  GreyImage board{768, 4, {}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 768; ++x) board.grey.push_back((x + y) % 2 ? 255 : 0);
  const GreyImage half = ScaleGrey(board, 384, 2);
  ASSERT_EQ(half.grey.size(), 768u);
  for (std::uint8_t g : half.grey) ASSERT_EQ(g, 128);

  // Any shrink keeps the picture's mean tone; a third of a pixel at a time tests uneven covers.
  GreyImage noise{1000, 700, {}};
  for (int i = 0; i < 1000 * 700; ++i) noise.grey.push_back(static_cast<std::uint8_t>((i * 2654435761u) >> 24));
  const GreyImage small = ScaleGrey(noise, 384, ScaledHeight(1000, 700, 384));
  const auto mean = [](const GreyImage& g) {
    return std::accumulate(g.grey.begin(), g.grey.end(), 0.0) / static_cast<double>(g.grey.size());
  };
  EXPECT_NEAR(mean(small), mean(noise), 0.5);
}

TEST(LogoScale, SameSizeIsUntouched) {
  GreyImage stripes{384, 3, {}};
  for (int i = 0; i < 384 * 3; ++i) stripes.grey.push_back(i % 384 < 192 ? 10 : 240);
  EXPECT_EQ(ScaleGrey(stripes, 384, 3).grey, stripes.grey);
}

// A small logo grown to the print width: an edge becomes a ramp about one old pixel wide, not a
// step, while flat areas and the ends keep their tone. Across the rows and down the columns.
TEST(LogoScale, EnlargingBlendsNeighboursIntoRamps) {
  struct Case {
    const char* name;
    GreyImage from;
    int width, height;
    bool across;  // the ramp runs along a row, else down a column
  };
  const Case cases[] = {
      {"Across", {4, 1, {0, 0, 255, 255}}, 384, 96, true},
      {"Down", {1, 4, {0, 0, 255, 255}}, 96, 384, false},
      {"AcrossByAThird", {3, 1, {20, 20, 230}}, 640, 213, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GreyImage big = ScaleGrey(c.from, c.width, c.height);
    ASSERT_EQ(big.grey.size(), static_cast<std::size_t>(c.width) * c.height);
    const int length = c.across ? c.width : c.height;
    const auto at = [&](int i, int other) {
      return c.across ? big.grey[static_cast<std::size_t>(other) * c.width + i]
                      : big.grey[static_cast<std::size_t>(i) * c.width + other];
    };
    const std::uint8_t low = c.from.grey.front(), high = c.from.grey.back();
    int between = 0;
    for (int other : {0, (c.across ? c.height : c.width) - 1}) {
      EXPECT_EQ(at(0, other), low);
      EXPECT_EQ(at(length - 1, other), high);
      for (int i = 1; i < length; ++i) ASSERT_GE(at(i, other), at(i - 1, other)) << "at " << i;
      for (int i = 0; i < length; ++i) between += at(i, other) > low && at(i, other) < high;
    }
    // Two lines, each with a ramp most of an old pixel long (a box filter leaves none).
    const int oldPixel = length / (c.across ? c.from.width : c.from.height);
    EXPECT_GE(between, 2 * oldPixel * 3 / 4);
  }
}

TEST(LogoThreshold, PrintsExactlyAtOrBelowTheLevel) {
  for (int level : {0, 100, 165, 254}) {
    GreyImage ramp{256, 1, {}};
    for (int g = 0; g < 256; ++g) ramp.grey.push_back(static_cast<std::uint8_t>(g));
    const DotImage d = ToneDots(ramp, LogoDither::kThreshold, level);
    for (int g = 0; g < 256; ++g) ASSERT_EQ(d.dots[g], g <= level ? 1 : 0) << "grey " << g << " level " << level;
  }
  EXPECT_EQ(Share(ToneDots(Flat(8, 1, 255), LogoDither::kThreshold, 255)), 1.0);
}

class Dithers : public ::testing::TestWithParam<LogoDither> {};

TEST_P(Dithers, KeepTheToneOfFlatGreysAtTheDefaultLevel) {
  // Atkinson passes on only three quarters of the error: it keeps the middle, stretches the rest.
  const bool atkinson = GetParam() == LogoDither::kAtkinson;
  double previous = 1.1;
  for (int grey : {32, 64, 128, 192, 224}) {
    const double share = Share(ToneDots(Flat(384, 96, static_cast<std::uint8_t>(grey)), GetParam()));
    if (!atkinson || grey == 128) {
      EXPECT_NEAR(share, 1.0 - grey / 255.0, 0.02) << "grey " << grey;
    }
    EXPECT_LT(share, previous) << "grey " << grey;
    previous = share;
  }
}

TEST_P(Dithers, PaperStaysPaperAndBlackStaysSolidAtAnyLevel) {
  for (int level : {0, 1, 60, 165, 254, 255}) {
    EXPECT_EQ(Share(ToneDots(Flat(64, 64, 255), GetParam(), level)), 0.0) << "level " << level;
    EXPECT_EQ(Share(ToneDots(Flat(64, 64, 0), GetParam(), level)), 1.0) << "level " << level;
  }
}

TEST_P(Dithers, AHigherLevelPrintsDarker) {
  double previous = -1;
  for (int level : {60, 120, 165, 210, 250}) {
    const double share = Share(ToneDots(Flat(128, 128, 150), GetParam(), level));
    EXPECT_GT(share, previous + 0.05) << "level " << level;
    previous = share;
  }
}

INSTANTIATE_TEST_SUITE_P(All, Dithers,
                         ::testing::Values(LogoDither::kFloydSteinberg, LogoDither::kAtkinson, LogoDither::kOrdered),
                         [](const auto& info) {
                           std::string name(LogoDitherName(info.param));
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

TEST(LogoDitherNames, RoundTrip) {
  for (LogoDither d : kAllLogoDithers) EXPECT_EQ(LogoDitherFromName(LogoDitherName(d)), d);
  EXPECT_FALSE(LogoDitherFromName("Floyd-Steinberg"));
  EXPECT_FALSE(LogoDitherFromName(""));
}

TEST(LogoPackLogoRaster, LeftmostDotIsTheHighBitAndRowsFollowEachOther) {
  DotImage d{16, 2, std::vector<std::uint8_t>(32, 0)};
  d.dots[0] = d.dots[15] = d.dots[16 + 7] = 1;
  EXPECT_EQ(PackLogoRaster(d), (std::vector<std::uint8_t>{0x80, 0x01, 0x01, 0x00}));
  d.width = 12;  // not a whole number of bytes a row
  EXPECT_TRUE(PackLogoRaster(d).empty());
}

// ImageMagick's threshold at the same cut: the mean of R, G, B in 16 bits, 42620 being
// 165 x 257 plus most of a step, so greys 165 and below print.
std::vector<std::uint8_t> ImageMagickThreshold(const std::string& picture, const std::string& scratch, int& w, int& h) {
  if (!RunConvert({picture, "-grayscale", "Average", "-threshold", "42620", "pbm:" + scratch})) return {};
  const auto pbm = ReadBytes(scratch);
  // "P4\n<w> <h>\n" then the rows, one bit a pixel, 1 black: the raster layout for whole bytes.
  std::string head(pbm.begin(), pbm.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(pbm.size(), 40)));
  std::size_t a = head.find('\n'), b = head.find('\n', a + 1);
  if (std::sscanf(head.c_str() + a + 1, "%d %d", &w, &h) != 2) return {};
  return {pbm.begin() + static_cast<std::ptrdiff_t>(b + 1), pbm.end()};
}

struct ImBmpCase {
  const char* name;
  std::vector<std::string> args;
  int bits;
};

void PrintTo(const ImBmpCase& c, std::ostream* os) { *os << c.name; }

class ImageMagickThresholdOf : public ::testing::TestWithParam<ImBmpCase> {};

TEST_P(ImageMagickThresholdOf, ABmpAt384IsTheSameRaster) {
  TempDir dir;
  WritePpm(dir.File("src.ppm"), 384, 45, NoisyPixel);
  std::vector<std::string> args{dir.File("src.ppm")};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  args.push_back(dir.File("pic.bmp"));
  ASSERT_TRUE(RunConvert(args));
  const auto bytes = ReadBytes(dir.File("pic.bmp"));
  ASSERT_EQ(bytes.at(Get32(bytes, 14) == 12 ? 24 : 28), GetParam().bits) << "ImageMagick wrote another depth";

  int w = 0, h = 0;
  const auto want = ImageMagickThreshold(dir.File("pic.bmp"), dir.File("want.pbm"), w, h);
  ASSERT_EQ(w, 384);
  ASSERT_EQ(h, 45);
  const LogoConversion logo = ConvertLogoFile(dir.File("pic.bmp"));
  ASSERT_TRUE(logo.ok()) << logo.error;
  EXPECT_EQ(logo.width, 384);
  EXPECT_EQ(logo.height, 45);
  EXPECT_EQ(logo.raster, want);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, ImageMagickThresholdOf,
    ::testing::Values(
        ImBmpCase{"EightBitPalette", {"-type", "Palette", "-compress", "None", "-define", "bmp:format=bmp3"}, 8},
        ImBmpCase{"EightBitRle", {"-type", "Palette", "-compress", "RLE", "-define", "bmp:format=bmp3"}, 8},
        ImBmpCase{"FourBitPalette",
                  {"-type", "Palette", "-colors", "16", "-compress", "None", "-define", "bmp:format=bmp3"},
                  4},
        ImBmpCase{"OneBit", {"-type", "Bilevel", "-define", "bmp:format=bmp3"}, 1},
        ImBmpCase{"Os2EightBit", {"-type", "Palette", "-define", "bmp:format=bmp2"}, 8},
        ImBmpCase{"SixteenBit", {"-define", "bmp:subtype=RGB565"}, 16}),
    [](const auto& info) { return std::string(info.param.name); });

class TransparentBackground : public ::testing::TestWithParam<LogoDither> {};

TEST_P(TransparentBackground, PrintsNoDotOutsideTheDrawing) {
  TempDir dir;
  // A black ring on a fully transparent (transparent black) background.
  ASSERT_TRUE(RunConvert({"-size", "384x100", "xc:none", "-fill", "none", "-stroke", "black", "-strokewidth", "6",
                          "-draw", "circle 192,50 192,20", dir.File("ring.png")}));
  const LogoConversion logo = ConvertLogoFile(dir.File("ring.png"), {0, GetParam(), kDefaultLogoLevel});
  ASSERT_TRUE(logo.ok()) << logo.error;
  ASSERT_EQ(logo.width, 384);
  ASSERT_EQ(logo.height, 100);
  int inside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 384; ++x) {
      const bool dot = logo.raster[y * 48 + x / 8] & (0x80 >> (x % 8));
      // The ring reaches 33 pixels from its centre; a pixel more for the stroke's soft edge.
      const bool near = (x - 192) * (x - 192) + (y - 50) * (y - 50) <= 34 * 34;
      if (!near) {
        ASSERT_FALSE(dot) << "a dot on the transparent background at " << x << "," << y;
      }
      inside += dot;
    }
  EXPECT_GT(inside, 500);
}

INSTANTIATE_TEST_SUITE_P(All, TransparentBackground, ::testing::ValuesIn(kAllLogoDithers), [](const auto& info) {
  std::string name(LogoDitherName(info.param));
  name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
  return name;
});

}  // namespace
}  // namespace quillon::test
