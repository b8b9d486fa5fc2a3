// Reading BMP files as common tools write them, and refusing the ones that cannot be converted.
#include <gtest/gtest.h>

#include <map>

#include "logo/LogoConversion.h"
#include "logo/Picture.h"
#include "tests/logo/LogoTestFiles.h"

namespace quillon::test {
namespace {

constexpr int kRows = 37;  // odd, so a row flip has a middle row that stays put

struct HeaderKind {
  const char* name;
  std::vector<std::string> convertArgs;
  std::uint32_t infoSize;
};

const HeaderKind kHeaders[] = {
    {"Info40", {"-define", "bmp:format=bmp3"}, 40},
    // Without a rendering intent ImageMagick leaves out the colour-space fields of BMP5.
    {"Info108", {"-define", "bmp:format=bmp4", "-intent", "undefined"}, 108},
    {"Info124", {}, 124},
};

void PrintTo(const HeaderKind& kind, std::ostream* os) { *os << kind.name; }

// ImageMagick is slow to start; each header kind and width is written once for all row orders.
class ImageMagickFiles : public ::testing::TestWithParam<std::tuple<HeaderKind, int, bool>> {
 protected:
  static void TearDownTestSuite() {
    dir_.reset();
    files_.clear();
  }

  static std::string File(const HeaderKind& kind, int width) {
    const std::string key = std::string(kind.name) + "_" + std::to_string(width);
    if (auto it = files_.find(key); it != files_.end()) return it->second;
    if (!dir_) dir_ = std::make_unique<TempDir>();
    const auto ppm = dir_->File(key + ".ppm");
    const auto bmp = dir_->File(key + ".bmp");
    WritePpm(ppm, width, kRows, NoisyPixel);
    std::vector<std::string> args{ppm, "-type", "TrueColor"};
    args.insert(args.end(), kind.convertArgs.begin(), kind.convertArgs.end());
    args.push_back(bmp);
    if (!RunConvert(args)) return {};
    return files_[key] = bmp;
  }

  static inline std::unique_ptr<TempDir> dir_;
  static inline std::map<std::string, std::string> files_;
};

TEST_P(ImageMagickFiles, ConvertToTheRuleRaster) {
  const auto& [kind, width, topDown] = GetParam();
  std::string path = File(kind, width);
  ASSERT_FALSE(path.empty()) << "ImageMagick could not write the picture";
  auto bytes = ReadBytes(path);
  // The case is only worth something if the file really has the header it stands for.
  ASSERT_EQ(Get32(bytes, 14), kind.infoSize);
  ASSERT_EQ(Get32(bytes, 10), 14 + kind.infoSize) << "pixel data right after the headers";
  ASSERT_GT(static_cast<std::int32_t>(Get32(bytes, 22)), 0) << "ImageMagick writes bottom-up";
  if (topDown) {
    path += ".topdown.bmp";
    WriteBytes(path, FlipRowOrder(bytes));
  }

  const auto logo = ConvertLogoFile(path);
  ASSERT_TRUE(logo.ok()) << logo.error;
  EXPECT_EQ(logo.width, width);
  EXPECT_EQ(logo.height, kRows);
  EXPECT_EQ(logo.raster, ExpectedRaster(width, kRows, NoisyPixel));
}

INSTANTIATE_TEST_SUITE_P(HeadersWidthsRowOrders, ImageMagickFiles,
                         ::testing::Combine(::testing::ValuesIn(kHeaders), ::testing::Values(384, 640),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param)) +
                                  (std::get<2>(info.param) ? "_TopDown" : "_BottomUp");
                         });

// Reader and conversion over bytes in memory; the error of the first that refuses.
std::string ConvertBytes(const std::vector<std::uint8_t>& bytes) {
  const PictureRead read = DecodePicture(bytes);
  return read.ok() ? ConvertLogoPicture(read.picture, {}).error : read.error;
}

TEST(BmpReader, RowsComeFromTheTopWhateverTheFileOrder) {
  const auto bottomUp = DecodeBmpPicture(MakeBmp24(384, 5, NoisyPixel, false));
  const auto topDown = DecodeBmpPicture(MakeBmp24(384, 5, NoisyPixel, true));
  ASSERT_TRUE(bottomUp.ok() && topDown.ok());
  EXPECT_EQ(topDown.picture.height, 5);
  EXPECT_EQ(topDown.picture.rgba, bottomUp.picture.rgba);
  // The first row handed over is the top of the picture.
  const Bgr c = NoisyPixel(0, 0);
  EXPECT_EQ(bottomUp.picture.rgba[0], c.r);
  EXPECT_EQ(bottomUp.picture.rgba[2], c.b);
}

struct BrokenCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> breakIt;
  const char* why;  // a part of the message that names the fault
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

std::vector<BrokenCase> BrokenCases() {
  return {
      {"TruncatedPixels", [](auto& b) { b.pop_back(); }, "shorter than its pixel array"},
      {"OffsetPastTheEnd", [](auto& b) { Put32(b, 10, 0xFFFFFFF0u); }, "shorter than its pixel array"},
      {"OffsetIntoHeaders", [](auto& b) { Put32(b, 10, 20); }, "points into its headers"},
      {"HeaderBiggerThanFile", [](auto& b) { Put32(b, 14, 0xFFFFFFFFu); }, "points into its headers"},
      {"RleOn24Bits", [](auto& b) { Put32(b, 30, 1); }, "does not fit its 24 bits"},
      {"BitfieldsOn24Bits", [](auto& b) { Put32(b, 30, 3); }, "does not fit its 24 bits"},
      {"ZeroHeight", [](auto& b) { Put32(b, 22, 0); }, "no pixels"},
      {"ThirtyTwoBitOverTwentyFourBitRows", [](auto& b) { Put16(b, 28, 32); }, "shorter than its pixel array"},
      {"NegativeWidth", [](auto& b) { Put32(b, 18, static_cast<std::uint32_t>(-384)); }, "no pixels"},
      {"MostNegativeHeight", [](auto& b) { Put32(b, 22, 0x80000000u); }, "million pixels"},
      {"NotBm", [](auto& b) { b[0] = 'P'; }, "is not a BMP"},
      {"OnlyAFileHeader", [](auto& b) { b.resize(14); }, "too short"},
      {"Empty", [](auto& b) { b.clear(); }, "is not a BMP"},
  };
}

class BrokenBmp : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenBmp, IsRefusedWithItsReason) {
  auto bytes = MakeBmp24(384, 8, NoisyPixel);
  GetParam().breakIt(bytes);
  const std::string inMemory = ConvertBytes(bytes);
  EXPECT_NE(inMemory.find(GetParam().why), std::string::npos) << inMemory;

  TempDir dir;
  WriteBytes(dir.File("broken.bmp"), bytes);
  const auto fromFile = ConvertLogoFile(dir.File("broken.bmp"));
  EXPECT_FALSE(fromFile.ok());
  EXPECT_TRUE(fromFile.raster.empty());
  EXPECT_NE(fromFile.error.find(GetParam().why), std::string::npos) << fromFile.error;
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenBmp, ::testing::ValuesIn(BrokenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole message, so that each number the file gave is seen in its own place.
TEST(BmpReader, RefusalsNameTheFilesNumbers) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> breakIt;
    const char* message;
  };
  // A 384 x 8 picture: rows of 1152 bytes after 54 bytes of headers, 9270 bytes in all.
  const Case cases[] = {
      {"TruncatedPixels", [](auto& b) { b.pop_back(); },
       "The BMP file is shorter than its pixel array: 9216 bytes expected from offset 54, the file has 9269 bytes."},
      {"OffsetPastTheEnd", [](auto& b) { Put32(b, 10, 0xFFFFFFF0u); },
       "The BMP file is shorter than its pixel array: it begins at offset 4294967280, the file has 9270 bytes."},
      {"OffsetIntoHeaders", [](auto& b) { Put32(b, 10, 20); },
       "The BMP file's pixel data offset (20) points into its headers."},
      {"MostNegativeHeight", [](auto& b) { Put32(b, 22, 0x80000000u); },
       "The picture (384 x 2147483648) is larger than 40 million pixels; make it smaller first."},
      {"RleOn24Bits", [](auto& b) { Put32(b, 30, 1); },
       "The BMP pixel array is compressed (method 1), which does not fit its 24 bits per pixel."},
      {"NegativeWidth", [](auto& b) { Put32(b, 18, static_cast<std::uint32_t>(-384)); },
       "The picture has no pixels (-384 x 8)."},
  };
  for (const Case& c : cases) {
    auto bytes = MakeBmp24(384, 8, NoisyPixel);
    c.breakIt(bytes);
    EXPECT_EQ(ConvertBytes(bytes), c.message) << c.name;
  }
}

TEST(BmpReader, APictureTooLongAtItsPrintWidthNamesThePrintSize) {
  // 192 x 2731 is drawn 384 dots wide: twice as long, past the store.
  const PictureRead narrow = BlankPicture(192, 2731);
  ASSERT_TRUE(narrow.ok()) << narrow.error;
  EXPECT_EQ(ConvertLogoPicture(narrow.picture, {}).error,
            "The picture (384 x 5462 at the print width) needs 262176 bytes as a logo; the printer can store at most "
            "262144.");
}

TEST(BmpReader, TheStoreLimitIsInclusive) {
  // 640 x 3276 is 262080 bytes of raster, the tallest 640-dot logo under the cap; one row more is over it.
  const int w = 640, tallest = static_cast<int>(kMaxLogoRasterBytes * 8 / w);
  TempDir dir;
  WriteBytes(dir.File("fits.bmp"), MakeBmp24(w, tallest, NoisyPixel));
  WriteBytes(dir.File("over.bmp"), MakeBmp24(w, tallest + 1, NoisyPixel));
  const auto fits = ConvertLogoFile(dir.File("fits.bmp"));
  ASSERT_TRUE(fits.ok()) << fits.error;
  EXPECT_EQ(fits.raster.size(), static_cast<std::size_t>(w / 8) * tallest);
  const auto over = ConvertLogoFile(dir.File("over.bmp"));
  EXPECT_NE(over.error.find("can store at most"), std::string::npos) << over.error;
  EXPECT_TRUE(over.raster.empty());
}

TEST(BmpReader, AFileThatIsGoneIsRefusedWithItsPath) {
  TempDir dir;
  const auto path = dir.File("gone.bmp");
  const auto logo = ConvertLogoFile(path);
  EXPECT_FALSE(logo.ok());
  EXPECT_NE(logo.error.find(path), std::string::npos) << logo.error;
  EXPECT_TRUE(logo.raster.empty());
}

}  // namespace
}  // namespace quillon::test
