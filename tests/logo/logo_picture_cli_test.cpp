// quillon-cli with pictures of every kind: the width rule, the dithers on a gradient as a shop's
// photo-like logo has them, refusals, and download logo storing exactly what convert writes.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <filesystem>

#include "tests/logo/LogoTestFiles.h"
#include "tests/support/CliRun.h"
#include "tests/support/VPrinterProcess.h"

namespace quillon::test {
namespace {

// The share of dots in raster rows [from, to) of a 384-dot raster.
double DotShare(const std::vector<std::uint8_t>& raster, int from, int to) {
  int dots = 0;
  // A row of 384 dots is 48 bytes, and each set bit is one dot, so 28 rows hold 10752 dots. at()
  // throws if the range runs past the raster. An empty range would divide zero by zero, so to must
  // be greater than from.
  for (int y = from; y < to; ++y)
    for (int i = 0; i < 48; ++i) dots += __builtin_popcount(raster.at(static_cast<std::size_t>(y) * 48 + i));
  return dots / (384.0 * (to - from));
}

// One gradient, white at the top to black at the bottom, in each format a shop sends.
class Gradient : public ::testing::Test {
 protected:
  // Runs once per suite, so the tests of a suite share one directory and must not clash over
  // output names. The JPEG and GIF are made from the PNG, which keeps all three the same picture.
  // A failed step skips the rest and leaves ok_ false, and SetUp then fails every test before its
  // body runs.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    ok_ = RunConvert({"-size", "800x600", "gradient:white-black", dir_->File("grad.png")}) &&
          RunConvert({dir_->File("grad.png"), "-quality", "92", dir_->File("grad.jpg")}) &&
          RunConvert({dir_->File("grad.png"), dir_->File("grad.gif")});
  }
  // dir_ is one static shared with the derived GradientTones suite, so it is given up here before
  // another suite makes its own.
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override { ASSERT_TRUE(ok_) << "ImageMagick could not write the gradient"; }
  static std::string File(const std::string& name) { return dir_->File(name); }

  static inline std::unique_ptr<TempDir> dir_;
  static inline bool ok_ = false;
};

// Both bounds on the middle band's dot share are inclusive. Threshold has 1.0 for both, so every
// dot in that band must be black. The band starts at row 130 of 288, where the grey is still about
// 140, so this holds only while the default level lies above that.
struct ToneCase {
  const char* dither;
  double middleLo, middleHi;
};

void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.dither; }

class GradientTones : public Gradient, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(GradientTones, KeepLightLightDarkDarkAndTheMiddleAsTheDitherMakesIt) {
  const std::string out = File(std::string(GetParam().dither) + ".raw");
  const auto r =
      RunCli({"logo", "convert", File("grad.png"), "-o", out, "--width", "384", "--dither", GetParam().dither});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // 800x600 scaled to 384 wide gives 600 * 384 / 800 = 288 rows, and 288 rows of 48 bytes make
  // 13824.
  EXPECT_NE(r.out.find("384 x 288: 13824 bytes"), std::string::npos) << r.out;
  const auto raster = ReadBytes(out);
  ASSERT_EQ(raster.size(), 48u * 288);
  // Integer division gives 28 rows, so the bands are rows 0 to 27, 260 to 287 and, around the
  // centre, 130 to 157.
  const int tenth = 288 / 10;
  EXPECT_LT(DotShare(raster, 0, tenth), 0.15) << "lightest tenth";
  EXPECT_GT(DotShare(raster, 288 - tenth, 288), 0.85) << "darkest tenth";
  const double middle = DotShare(raster, 144 - tenth / 2, 144 + tenth / 2);
  EXPECT_GE(middle, GetParam().middleLo);
  EXPECT_LE(middle, GetParam().middleHi);
  // A dither keeps the average grey, which is about half for this gradient. Threshold blackens
  // whatever is darker than its level, so its overall share follows the level instead.
  if (std::string(GetParam().dither) != "threshold") {
    EXPECT_NEAR(DotShare(raster, 0, 288), 0.5, 0.05) << "overall";
  }
}

INSTANTIATE_TEST_SUITE_P(Dithers, GradientTones,
                         ::testing::Values(ToneCase{"threshold", 1.0, 1.0}, ToneCase{"floyd-steinberg", 0.45, 0.55},
                                           ToneCase{"atkinson", 0.42, 0.58}, ToneCase{"ordered", 0.45, 0.55}),
                         [](const auto& info) {
                           std::string name = info.param.dither;
                           // Test names in GoogleTest may hold only letters, digits and
                           // underscores, so floyd-steinberg becomes floydsteinberg.
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

TEST_F(Gradient, JpegAndGifOfTheSamePictureConvertAt384ByDefault) {
  const auto png = RunCli({"logo", "convert", File("grad.png"), "-o", File("p.raw")});
  ASSERT_EQ(png.exitCode, 0) << png.err;
  const auto reference = ReadBytes(File("p.raw"));
  for (const char* name : {"grad.jpg", "grad.gif"}) {
    SCOPED_TRACE(name);
    const auto r = RunCli({"logo", "convert", File(name), "-o", File("x.raw")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("384 x 288: 13824 bytes"), std::string::npos) << r.out;
    // Lossy or palette-reduced, the same picture: the threshold's edge moves by a row or two at most.
    const auto raster = ReadBytes(File("x.raw"));
    // The loop below indexes both rasters by the same i, so unequal sizes must stop the test here.
    ASSERT_EQ(raster.size(), reference.size());
    int differing = 0;
    for (std::size_t i = 0; i < raster.size(); ++i) differing += __builtin_popcount(raster[i] ^ reference[i]);
    // The gradient changes only from top to bottom, so moving the edge by one row flips a full row
    // of 384 dots. Two rows allow 768.
    EXPECT_LE(differing, 2 * 384);
  }
}

TEST_F(Gradient, DownloadStoresExactlyWhatConvertWrites) {
  const auto converted =
      RunCli({"logo", "convert", File("grad.png"), "-o", File("fs.raw"), "--dither", "floyd-steinberg"});
  ASSERT_EQ(converted.exitCode, 0) << converted.err;
  const auto raster = ReadBytes(File("fs.raw"));
  VPrinterProcess printer;
  const auto r = RunCli(
      {"--port", printer.Path(), "download", "logo", File("grad.png"), "--slot", "1", "--dither", "floyd-steinberg"},
      60000);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Waits until the printer lists an image, because the checks below read the first entry. Slot 1
  // on the command line appears as index 0 in the printer's command, followed by the byte count.
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return !s["images"].toArray().isEmpty(); }));
  const auto state = printer.State();
  EXPECT_EQ(state["commands"].toArray()[0].toString().toStdString(), "+DOWNLOAD LOGO:0,13824");
  const auto image = state["images"].toArray()[0].toObject();
  EXPECT_EQ(image["length"].toInt(), 13824);
  // The length is passed explicitly because a raster can contain zero bytes, at which a plain C
  // string would end. toHex writes lower-case digits, so the printer's state has to report its
  // hash that way too.
  const QByteArray bytes(reinterpret_cast<const char*>(raster.data()), static_cast<qsizetype>(raster.size()));
  EXPECT_EQ(image["sha256"].toString(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

TEST_F(Gradient, PreviewShowsTheDitheredRasterDotForDot) {
  const auto r = RunCli({"logo", "convert", File("grad.png"), "-o", File("a.raw"), "--dither", "atkinson", "--level",
                         "120", "--preview", File("a.png")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto raster = ReadBytes(File("a.raw"));
  QImage preview(QString::fromStdString(File("a.png")));
  // A preview that could not be loaded has size 0x0 and stops here, before any pixel is read.
  ASSERT_EQ(preview.size(), QSize(384, 288));
  int mismatches = 0;
  for (int y = 0; y < 288; ++y)
    for (int x = 0; x < 384; ++x) {
      // The leftmost dot is the highest bit: x = 10 is in byte 1 under mask 0x20. The comparison
      // masks off the alpha byte that pixel() returns, and mismatches are counted so that a bad
      // preview gives one failure rather than up to 110592.
      const bool dot = raster[y * 48 + x / 8] & (0x80 >> (x % 8));
      mismatches += (preview.pixel(x, y) & 0xFFFFFF) != (dot ? 0x000000u : 0xFFFFFFu);
    }
  EXPECT_EQ(mismatches, 0);
}

// The options are appended to the convert command. In the table, a refused picture exits with 1
// and a refused option value with 105.
struct PictureCase {
  const char* name;
  const char* fileName;
  std::function<std::vector<std::uint8_t>()> content;
  std::vector<std::string> options;
  int exitCode;
  std::string said;  // on stdout when it passes, on stderr when refused
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint8_t> Bmp8(int width, int height) {
  auto b = MakeBmp24(width, height, NoisyPixel);
  // The same pixels as an 8-bit grey palette picture: index = the pixel's plain mean.
  const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
  std::vector<std::uint8_t> out(54 + 1024 + stride * height, 0);
  std::copy(b.begin(), b.begin() + 54, out.begin());
  // The header copied from the 24-bit picture is corrected in two places: the pixels now start
  // after the 1024-byte palette, at 1078, and each pixel takes 8 bits.
  Put32(out, 10, 54 + 1024);
  Put16(out, 28, 8);
  // Palette entries are four bytes each. Equal blue, green and red make entry i the grey i, and
  // the fourth byte stays zero.
  for (int i = 0; i < 256; ++i) out[54 + 4 * i] = out[55 + 4 * i] = out[56 + 4 * i] = static_cast<std::uint8_t>(i);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Bgr c = NoisyPixel(x, y);
      // BMP rows are stored bottom up, so with height 10 the top row y = 0 goes to stored row 9.
      // The three channels are summed as integers and divided by 3, so the index stays within 255.
      out[54 + 1024 + (height - 1 - y) * stride + x] = static_cast<std::uint8_t>((c.b + c.g + c.r) / 3);
    }
  return out;
}

std::vector<std::uint8_t> GreyPng(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(qRgb(90, 90, 90));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

const std::string kNotAnyPicture = "The file is not a BMP, PNG, JPEG or GIF picture.";

// Expected sizes follow from scaling the height with the width: 576x90 at 640 gives 100 rows of 80
// bytes, 8000 in all. The tall picture, 40x1000, would become 16000 rows or 1280000 bytes at 640,
// far past the 262144 limit.
std::vector<PictureCase> PictureCases() {
  return {
      {"EightBitBmpAt384", "pal.bmp", [] { return Bmp8(384, 10); }, {}, 0, "384 x 10: 480 bytes"},
      {"WideBmpScaledWhenAWidthIsChosen",
       "wide.bmp",
       [] { return MakeBmp24(576, 90, NoisyPixel); },
       {"--width", "640"},
       0,
       "640 x 100: 8000 bytes"},
      // A shell has no dialog that keeps BMPs to the printer's widths: scaled like any picture.
      {"WideBmpScaledTo384WithoutAWidth",
       "wide.bmp",
       [] { return MakeBmp24(576, 90, NoisyPixel); },
       {},
       0,
       "384 x 60: 2880 bytes"},
      {"NarrowBmpWithThe640Width",
       "n.bmp",
       [] { return MakeBmp24(384, 3, NoisyPixel); },
       {"--width", "640"},
       0,
       "640 x 5: 400 bytes"},
      // Read by what the file holds, whatever it is called.
      {"TextFileRefused", "notes.txt", [] { return std::vector<std::uint8_t>(100, 'a'); }, {}, 1, kNotAnyPicture},
      {"BmpNamedPngReadAsABmp", "logo.png", [] { return MakeBmp24(384, 2, NoisyPixel); }, {}, 0, "384 x 2: 96 bytes"},
      {"BmpNamedTxtReadAsABmp", "logo.txt", [] { return Bmp8(640, 3); }, {}, 0, "640 x 3: 240 bytes"},
      {"PngNamedBmpReadAsAPng", "logo.bmp", [] { return GreyPng(40, 10); }, {}, 0, "384 x 96: 4608 bytes"},
      {"NotABmpNamedBmp", "logo.bmp", [] { return std::vector<std::uint8_t>(100, 'a'); }, {}, 1, kNotAnyPicture},
      {"GarbageNamedPng",
       "logo.png",
       [] { return std::vector<std::uint8_t>(100, 'a'); },
       {},
       1,
       "not a BMP, PNG, JPEG or GIF"},
      {"WidthNotAPrintWidth",
       "n.bmp",
       [] { return MakeBmp24(384, 3, NoisyPixel); },
       {"--width", "500"},
       105,
       "--width"},
      {"LevelPastWhite", "n.bmp", [] { return MakeBmp24(384, 3, NoisyPixel); }, {"--level", "256"}, 105, "--level"},
      {"UnknownDither",
       "n.bmp",
       [] { return MakeBmp24(384, 3, NoisyPixel); },
       {"--dither", "halftone"},
       105,
       "--dither"},
      {"TooLongForTheStore",
       "tall.bmp",
       [] { return MakeBmp24(40, 1000, NoisyPixel); },
       {"--width", "640"},
       1,
       "can store at most 262144"},
  };
}

class LogoConvertPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(LogoConvertPictures, AcceptOrRefuseAsTheRulesSay) {
  const PictureCase& c = GetParam();
  TempDir dir;
  WriteBytes(dir.File(c.fileName), c.content());
  std::vector<std::string> args{"logo", "convert", dir.File(c.fileName), "-o", dir.File("out.raw")};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const auto r = RunCli(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  // The stream is picked by the expected exit code, not the actual one, so an unexpected refusal
  // fails both checks.
  const std::string& said = c.exitCode == 0 ? r.out : r.err;
  EXPECT_NE(said.find(c.said), std::string::npos) << said;
  // A refused run must leave no output file behind. The directory is new for each case, so an
  // earlier raster cannot be mistaken for this one.
  EXPECT_EQ(std::filesystem::exists(dir.File("out.raw")), c.exitCode == 0);
}

INSTANTIATE_TEST_SUITE_P(Pictures, LogoConvertPictures, ::testing::ValuesIn(PictureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon::test
