// Reading pictures of every kind a shop may send, compared pixel for pixel with what
// ImageMagick reads from the same file; hand-made BMPs for what ImageMagick does not write; and
// broken or hostile files, each refused with its reason.
#include <gtest/gtest.h>

#include <map>

#include "logo/Picture.h"
#include "tests/logo/LogoTestFiles.h"

namespace quillon::test {
namespace {

// Checks the picture decoder against three sources of truth. ImCase entries send one swatch
// through ImageMagick, confirm the file is of the intended kind, and compare the decoded RGBA with
// ImageMagick's own reading. RawBmp assembles BMP files from their fields, for layouts whose
// pixels are listed in the case and for refusals that must quote the file's numbers. BrokenCase
// entries make a faulty file and look for a fragment of the reason. The tables hold arguments and
// functions, so ImageMagick runs inside the tests, each with its own temporary folder.
constexpr int kW = 37, kH = 11;  // odd sizes: row padding and partial bytes show

// A picture with smooth colour and some pixels at every level of grey.
Bgr Swatch(int x, int y) {
  // The fields are blue, green, red. Dividing by the last index lets blue and green reach 255 on
  // the far edges: pixel (36, 10) has blue 255, green 255 and red (252 + 310) % 256 = 50. Pixel
  // (0, 0) is pure black, which gives the "-transparent black" cases something to clear.
  return {static_cast<std::uint8_t>(x * 255 / (kW - 1)), static_cast<std::uint8_t>(y * 255 / (kH - 1)),
          static_cast<std::uint8_t>((x * 7 + y * 31) % 256)};
}

struct ImCase {
  const char* name;
  const char* file;               // name of the file ImageMagick writes, its extension the format
  std::vector<std::string> args;  // between the source picture and the file
  // Without this check an ImageMagick that chose another depth or header would let the case pass
  // while a different decoding path was tested.
  std::function<bool(const std::vector<std::uint8_t>&)> isWhatItSays;  // the case really has its kind
  // The largest difference allowed in any channel, alpha included; 0 asks for equality.
  int tolerance = 0;                                                   // JPEG decoders may round an IDCT differently
};

void PrintTo(const ImCase& c, std::ostream* os) { *os << c.name; }

// The info header starts at offset 14 with its own size. The 12-byte OS/2 header keeps the depth
// at 24 and has no compression field, so that argument is ignored for it; longer headers keep the
// depth at 28 and the compression at 30.
bool BmpKind(const std::vector<std::uint8_t>& b, std::uint32_t info, int bits, std::uint32_t compression) {
  if (Get32(b, 14) != info) return false;
  if (info == 12) return b.at(24) == bits;
  return b.at(28) == bits && Get32(b, 30) == compression;
}

// The checks read fixed header offsets. In a BMP with a 124-byte header the red mask is at 54 and
// the alpha mask at 66; 0xF800 tells 565 from the 0x7C00 of 555. In a PNG, byte 24 is the bit
// depth, 25 the colour type (0 grey, 3 palette, 4 grey with alpha, bit 4 set when there is alpha)
// and 28 the interlace method.
std::vector<ImCase> Cases() {
  const auto any = [](const std::vector<std::uint8_t>&) { return true; };
  // Alpha becomes column over width: 0 in column 0, and 36/37 or about 248 of 255 in the last. One
  // picture thus has both clear and partly covered pixels.
  const auto alphaGradient = std::vector<std::string>{"-alpha", "on", "-channel", "A", "-fx", "i/w", "+channel"};
  // Takes the list by value, so alphaGradient stays as it is for the other cases that use it.
  auto with = [](std::vector<std::string> a, std::initializer_list<std::string> more) {
    a.insert(a.end(), more);
    return a;
  };
  return {
      {"Bmp1Bit",
       "b.bmp",
       {"-type", "Bilevel", "-define", "bmp:format=bmp3"},
       [](auto& b) { return BmpKind(b, 40, 1, 0); }},
      {"Bmp4Bit",
       "b.bmp",
       {"-type", "Palette", "-colors", "16", "-compress", "None", "-define", "bmp:format=bmp3"},
       [](auto& b) { return BmpKind(b, 40, 4, 0); }},
      {"Bmp8Bit",
       "b.bmp",
       {"-type", "Palette", "-compress", "None", "-define", "bmp:format=bmp3"},
       [](auto& b) { return BmpKind(b, 40, 8, 0); }},
      {"Bmp8BitRle",
       "b.bmp",
       {"-type", "Palette", "-compress", "RLE", "-define", "bmp:format=bmp3"},
       [](auto& b) { return BmpKind(b, 40, 8, 1); }},
      // Five or six bits stretched to eight: ImageMagick repeats the top bits, we round; one step apart.
      {"Bmp16Bit565",
       "b.bmp",
       {"-define", "bmp:subtype=RGB565"},
       [](auto& b) { return BmpKind(b, 124, 16, 3) && Get32(b, 54) == 0xF800; },
       1},
      {"Bmp16Bit555",
       "b.bmp",
       {"-define", "bmp:subtype=RGB555"},
       [](auto& b) { return BmpKind(b, 124, 16, 3) && Get32(b, 54) == 0x7C00; },
       1},
      {"Bmp32BitAlpha", "b.bmp", alphaGradient,
       [](auto& b) { return BmpKind(b, 124, 32, 3) && Get32(b, 66) == 0xFF000000u; }},
      {"Bmp24BitV5Header", "b.bmp", {}, [](auto& b) { return BmpKind(b, 124, 24, 0); }},
      {"Os2Bmp24Bit", "b.bmp", {"-define", "bmp:format=bmp2"}, [](auto& b) { return BmpKind(b, 12, 24, 0); }},
      {"Os2Bmp8Bit",
       "b.bmp",
       {"-type", "Palette", "-define", "bmp:format=bmp2"},
       [](auto& b) { return BmpKind(b, 12, 8, 0); }},
      {"PngRgb", "p.png", {}, any},
      {"PngGrey1Bit", "p.png", {"-type", "Bilevel"}, [](auto& b) { return b.at(24) == 1 && b.at(25) == 0; }},
      {"PngGrey8Bit", "p.png", {"-type", "Grayscale"}, [](auto& b) { return b.at(24) == 8 && b.at(25) == 0; }},
      {"PngPaletteTransparent",
       "p.png",
       {"-transparent", "black", "-colors", "64", "PNG8:"},
       [](auto& b) { return b.at(25) == 3; }},
      {"PngRgba16BitInterlaced", "p.png", with(alphaGradient, {"-interlace", "PNG", "PNG64:"}),
       // libspng keeps the high byte of a 16-bit sample, ImageMagick rounds.
       [](auto& b) { return b.at(24) == 16 && (b.at(25) & 4) && b.at(28) == 1; }, 1},
      {"PngGreyAlpha", "p.png", with(alphaGradient, {"-type", "GrayscaleAlpha"}),
       [](auto& b) { return b.at(25) == 4; }},
      {"JpegBaseline", "j.jpg", {"-quality", "90"}, any, 0},
      {"JpegProgressive", "j.jpg", {"-interlace", "JPEG"}, any, 0},
      {"JpegGrey", "j.jpg", {"-type", "Grayscale"}, any, 0},
      {"JpegCmyk", "j.jpg", {"-colorspace", "CMYK"}, any, 2},
      {"Gif", "g.gif", {}, any},
      {"GifInterlaced", "g.gif", {"-interlace", "GIF"}, any},
      {"GifTransparent", "g.gif", {"-transparent", "black"}, any},
  };
}

// The pixels ImageMagick reads from a file, as 8-bit RGBA.
std::vector<std::uint8_t> ImageMagickRgba(const std::string& file, const std::string& scratch) {
  // "[0]" picks the first frame, the one the reader is expected to return for a GIF. The "rgba:"
  // output is bare samples without a header, four bytes a pixel, so it can be compared index for
  // index with Picture::rgba. If the conversion fails, the empty result trips the caller's size
  // check.
  if (!RunConvert({file + "[0]", "-depth", "8", "rgba:" + scratch})) return {};
  return ReadBytes(scratch);
}

class ImageMagickPictures : public ::testing::TestWithParam<ImCase> {};

TEST_P(ImageMagickPictures, ReadAsImageMagickReadsThem) {
  const ImCase& c = GetParam();
  TempDir dir;
  WritePpm(dir.File("src.ppm"), kW, kH, Swatch);
  std::vector<std::string> args{dir.File("src.ppm")};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // "PNG8:" is a prefix of the file name, not an argument of its own.
  std::string out = dir.File(c.file);
  // For PNG64 the last argument is "PNG64:". It is taken off the list and put in front of the
  // output path, which forces that PNG flavour. The file on disk has no prefix, so the reads below
  // use dir.File(c.file) and not out.
  if (!args.empty() && args.back().back() == ':') {
    out = args.back() + out;
    args.pop_back();
  }
  args.push_back(out);
  ASSERT_TRUE(RunConvert(args)) << "ImageMagick could not write the picture";
  const auto bytes = ReadBytes(dir.File(c.file));
  ASSERT_TRUE(c.isWhatItSays(bytes)) << "ImageMagick wrote another kind of file";

  const PictureRead read = ReadPicture(dir.File(c.file));
  ASSERT_TRUE(read.ok()) << read.error;
  ASSERT_EQ(read.picture.width, kW);
  ASSERT_EQ(read.picture.height, kH);
  const auto want = ImageMagickRgba(dir.File(c.file), dir.File("want.rgba"));
  // The loop indexes both buffers by want.size(), so they must agree first: 37 x 11 x 4 = 1628
  // bytes.
  ASSERT_EQ(want.size(), read.picture.rgba.size());
  int worst = 0;
  for (std::size_t i = 0; i < want.size(); i += 4) {
    const std::uint8_t* got = &read.picture.rgba[i];
    // Alpha is compared before the skip below, so a pixel that should be clear but was read as
    // covered still fails.
    ASSERT_LE(std::abs(got[3] - want[i + 3]), c.tolerance) << "alpha of pixel " << i / 4;
    if (want[i + 3] == 0) continue;  // a transparent pixel's colour is nobody's business
    // Colour differences are gathered into one maximum, so a failure reports how far off the worst
    // channel is instead of stopping at the first.
    for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got[k] - want[i + k]));
  }
  EXPECT_LE(worst, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImageMagickPictures, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureReader, GifGivesItsFirstFrame) {
  TempDir dir;
  WritePpm(dir.File("a.ppm"), kW, kH, Swatch);
  WritePpm(dir.File("b.ppm"), kW, kH, [](int, int) { return Bgr{0, 0, 0}; });
  // The black frame goes first and the colourful one second, so a reader that kept the last frame,
  // or drew later frames over the first, would show colour.
  ASSERT_TRUE(RunConvert({dir.File("b.ppm"), dir.File("a.ppm"), "-loop", "0", dir.File("anim.gif")}));
  const PictureRead read = ReadPicture(dir.File("anim.gif"));
  ASSERT_TRUE(read.ok()) << read.error;
  for (std::size_t i = 0; i < read.picture.rgba.size(); i += 4)
    ASSERT_TRUE(read.picture.rgba[i] == 0 && read.picture.rgba[i + 1] == 0 && read.picture.rgba[i + 2] == 0)
        << "pixel " << i / 4 << " is not from the first (black) frame";
}

// BMPs ImageMagick does not write, built byte by byte: header, palette, pixel bytes.
struct RawBmp {
  // The cases fill these fields by position, as in {40, 3, 2, 8, 1, {}, rgbw, {...}}, so their
  // order must not change. The size also selects the layout: 12 is the short OS/2 header, and any
  // other value gets the 32-bit fields of the 40-byte one.
  std::uint32_t infoSize = 40;
  std::int32_t width = 0;
  // A negative height marks rows stored from the top; otherwise the bottom row comes first.
  std::int32_t height = 0;
  int bits = 8;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks;    // after a 40-byte header, or inside a longer one
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  // Copied into the file untouched, so each case supplies its own row padding to four bytes, or
  // its own run-length codes.
  std::vector<std::uint8_t> pixels;

  // Lays out the 14-byte file header, the info header, masks if they follow it, the palette and
  // the pixels. Values are not checked, so a case can claim a negative width or a size its data
  // does not fill. A 1 x 1 picture at 24 bits with 4 pixel bytes begins its pixels at 14 + 40 = 54
  // and is 58 bytes long.
  std::vector<std::uint8_t> Bytes() const {
    // Palette entries are blue, green, red after the 12-byte header, with a fourth unused byte
    // after longer ones.
    const std::size_t entry = infoSize == 12 ? 3 : 4;
    // Masks take up room of their own only behind a 40-byte header: three of them move the pixels
    // from 54 to 66. In a longer header they are already counted in infoSize.
    const std::size_t masksAfter = infoSize == 40 ? masks.size() * 4 : 0;
    const std::size_t offset = 14 + infoSize + masksAfter + palette.size() * entry;
    // Everything starts at zero, so header fields not set below, and the fourth byte of a palette
    // entry, stay 0.
    std::vector<std::uint8_t> b(offset + pixels.size(), 0);
    b[0] = 'B', b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    Put32(b, 10, static_cast<std::uint32_t>(offset));
    Put32(b, 14, infoSize);
    if (infoSize == 12) {
      Put16(b, 18, static_cast<std::uint16_t>(width));
      Put16(b, 20, static_cast<std::uint16_t>(height));
      // The number of colour planes, which the format fixes at 1.
      Put16(b, 22, 1);
      Put16(b, 24, static_cast<std::uint16_t>(bits));
    } else {
      Put32(b, 18, static_cast<std::uint32_t>(width));
      Put32(b, 22, static_cast<std::uint32_t>(height));
      Put16(b, 26, 1);
      Put16(b, 28, static_cast<std::uint16_t>(bits));
      Put32(b, 30, compression);
    }
    // 54 is 14 + 40, the spot right behind a 40-byte header and also the place of the mask fields
    // inside a longer one. Cases with a 12-byte header must leave masks empty.
    for (std::size_t i = 0; i < masks.size(); ++i) Put32(b, 54 + 4 * i, masks[i]);
    const std::size_t paletteAt = 14 + infoSize + masksAfter;
    for (std::size_t i = 0; i < palette.size(); ++i) {
      // The file wants blue first, so 0x00RRGGBB is taken apart from its low byte upwards.
      b[paletteAt + i * entry] = palette[i] & 0xFF;
      b[paletteAt + i * entry + 1] = (palette[i] >> 8) & 0xFF;
      b[paletteAt + i * entry + 2] = (palette[i] >> 16) & 0xFF;
    }
    std::copy(pixels.begin(), pixels.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
    return b;
  }
};

struct RawCase {
  const char* name;
  RawBmp bmp;
  std::vector<std::uint32_t> expected;  // 0xAARRGGBB, rows from the top
};

void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

// Paper is all zeros because the test reduces every pixel with alpha 0 to 0 before comparing.
constexpr std::uint32_t kPaper = 0x00000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                        kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// Shared by the decoding cases and the refusals: index 0 is red, 1 green, 2 blue, 3 white, and 4
// is the first index past the end.
const std::vector<std::uint32_t> kRgbw{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// Rle4RunsAndLiterals traced: 4, 0x01 is a run of four that alternates indices 0 and 1, giving
// red, green, red, green in the bottom row. 0, 0 ends the row. 0, 3 announces three literals, the
// nibbles 2, 3, 1 of 0x23 0x10, so blue, white, green; the fourth pixel is not written and stays
// paper. 0, 1 ends the picture. The expected list starts with the top row, so the row decoded last
// stands first.
std::vector<RawCase> RawCases() {
  const std::vector<std::uint32_t>& rgbw = kRgbw;
  // In Rle8DeltaLeavesPaper, 1, 2 puts one blue pixel at the bottom left and leaves the position
  // at column 1. 0, 2, 1, 1 moves one right and one up, so white lands in column 2 of the middle
  // row. With alpha masks, 0x8000 is opaque black and 0x001F is blue with alpha 0, hence paper,
  // because another pixel does have alpha. In AllAlphaZeroMeansOpaque no pixel has any, so the
  // green one counts as opaque.
  return {
      // 4 x 2, bottom row first: a run of two alternating indices, then literals of odd count.
      {"Rle4RunsAndLiterals",
       {40, 4, 2, 4, 2, {}, rgbw, {4, 0x01, 0, 0, 0, 3, 0x23, 0x10, 0, 0, 0, 1}},
       {kBlue, kWhite, kGreen, kPaper, kRed, kGreen, kRed, kGreen}},
      // A delta skips pixels, which stay paper; the end mark comes before the last row.
      {"Rle8DeltaLeavesPaper",
       {40, 3, 3, 8, 1, {}, rgbw, {1, 2, 0, 2, 1, 1, 1, 3, 0, 1}},
       {kPaper, kPaper, kPaper, kPaper, kPaper, kWhite, kBlue, kPaper, kPaper}},
      // A run that ends on the right edge, then a jump to the edge of the top row: inside.
      {"Rle8RunAndJumpToTheEdges",
       {40, 3, 2, 8, 1, {}, rgbw, {3, 0, 0, 2, 0, 1, 0, 1}},
       {kPaper, kPaper, kPaper, kRed, kRed, kRed}},
      // As ImageMagick writes them: runs fill each row out to its stored width, 4 bytes here.
      {"Rle8RunsIntoTheRowsPadding",
       {40, 3, 2, 8, 1, {}, rgbw, {4, 1, 0, 0, 2, 2, 2, 3, 0, 1}},
       {kBlue, kBlue, kWhite, kGreen, kGreen, kGreen}},
      {"TwoBitPalette",
       {40, 5, 1, 2, 0, {}, rgbw, {0b00011011, 0b01000000, 0, 0}},
       {kRed, kGreen, kBlue, kWhite, kGreen}},
      {"CoreHeaderPalette", {12, 2, 1, 8, 0, {}, {0x00FF00, 0x0000FF}, {1, 0, 0, 0}}, {kBlue, kGreen}},
      {"TopDownRows", {40, 1, 2, 8, 0, {}, rgbw, {0, 0, 0, 0, 1, 0, 0, 0}}, {kRed, kGreen}},
      {"BitfieldsAfterA40ByteHeader", {40, 1, 1, 16, 3, {0x000F, 0x00F0, 0x0F00}, {}, {0x0F, 0x00, 0, 0}}, {kRed}},
      {"SixteenBitsWithAlpha",
       {40, 2, 1, 16, 6, {0x7C00, 0x03E0, 0x001F, 0x8000}, {}, {0x00, 0x80, 0x1F, 0x00}},
       {kBlack, kPaper}},
      // As browsers read them: an alpha channel that is zero everywhere was never meant.
      {"AllAlphaZeroMeansOpaque",
       {40, 1, 1, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, {0x00, 0xFF, 0x00, 0x00}},
       {kGreen}},
  };
}

class HandMadeBmp : public ::testing::TestWithParam<RawCase> {};

TEST_P(HandMadeBmp, DecodesToTheExpectedPixels) {
  RawCase c = GetParam();
  // The table lists the height as 2 and it is negated here, on a copy since the parameter is
  // const. Index 0 comes first in the bytes, so red must be the upper pixel; read bottom first,
  // the two would be swapped.
  if (std::string(c.name) == "TopDownRows") c.bmp.height = -c.bmp.height;
  const PictureRead read = DecodePicture(c.bmp.Bytes());
  ASSERT_TRUE(read.ok()) << read.error;
  ASSERT_EQ(read.picture.rgba.size(), c.expected.size() * 4);
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    const std::uint8_t* p = &read.picture.rgba[i * 4];
    // Alpha is widened to unsigned before the shift, since 255 << 24 does not fit an int.
    const std::uint32_t got = (std::uint32_t{p[3]} << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
    // A transparent pixel is paper whatever colour it carries.
    EXPECT_EQ(p[3] == 0 ? 0u : got, c.expected[i]) << "pixel " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HandMadeBmp, ::testing::ValuesIn(RawCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct BrokenCase {
  const char* name;
  // A function and not a list of bytes, so a file that needs ImageMagick is written when its test
  // runs, in that test's folder.
  std::function<std::vector<std::uint8_t>(const std::string& dir)> make;
  // A fragment of the expected message; whole messages are compared in
  // BmpRefusalsNameTheFilesNumbers.
  const char* why;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

// A valid file of the kind, written by ImageMagick into dir.
std::vector<std::uint8_t> Valid(const std::string& dir, const std::string& name, std::vector<std::string> args = {}) {
  WritePpm(dir + "/src.ppm", kW, kH, Swatch);
  // ImageMagick takes the source first and the output last, with the case's options in between.
  args.insert(args.begin(), dir + "/src.ppm");
  args.push_back(dir + "/" + name);
  if (!RunConvert(args)) return {};
  return ReadBytes(dir + "/" + name);
}

std::vector<BrokenCase> BrokenCases() {
  // Taking the smaller size means it can shorten a file but not pad it with zeros.
  const auto cut = [](std::vector<std::uint8_t> b, std::size_t keep) {
    b.resize(std::min(b.size(), keep));
    return b;
  };
  return {
      {"UnknownContent", [](auto&) { return std::vector<std::uint8_t>(100, 'x'); }, "not a BMP, PNG, JPEG or GIF"},
      {"Empty", [](auto&) { return std::vector<std::uint8_t>{}; }, "not a BMP, PNG, JPEG or GIF"},
      {"BmpRleWithoutItsEnd",
       [=](auto& d) {
         auto b = Valid(d, "b.bmp", {"-type", "Palette", "-compress", "RLE"});
         // The end mark goes with the last 40 bytes while the headers stay whole, so the reader
         // gets as far as the run-length codes before the data gives out.
         return cut(b, b.size() - 40);
       },
       "ends before its end mark"},
      {"BmpSevenBits",
       [](auto&) {
         auto b = RawBmp{40, 1, 1, 8, 0, {}, {0}, {0, 0, 0, 0}}.Bytes();
         Put16(b, 28, 7);
         return b;
       },
       "7 bits per pixel"},
      {"BmpWithJpegInside",
       [](auto&) {
         // Method 4 marks a JPEG stored in place of the pixels; the four bytes are just a JPEG's
         // start and end markers.
         return RawBmp{40, 1, 1, 0, 4, {}, {}, {0xFF, 0xD8, 0xFF, 0xD9}}.Bytes();
       },
       "holds a JPEG picture"},
      {"BmpRle8On24Bits",
       [](auto&) {
         // The codes 0, 1 are a valid end mark, which leaves the depth as the reason to refuse:
         // this method is for 8-bit pixels.
         return RawBmp{40, 1, 1, 24, 1, {}, {}, {0, 1}}.Bytes();
       },
       "compressed"},
      {"BmpOffsetIntoHeaders",
       [](auto&) {
         auto b = RawBmp{40, 1, 1, 24, 0, {}, {}, {0, 0, 0, 0}}.Bytes();
         // The headers fill bytes 0 to 53, so pixels starting at 30 would overlap them.
         Put32(b, 10, 30);
         return b;
       },
       "points into its headers"},
      {"BmpShortPixels",
       [](auto&) {
         auto b = RawBmp{40, 8, 8, 24, 0, {}, {}, {}}.Bytes();
         // A row of 8 pixels takes 24 bytes, so 8 rows need 192; the file offers 10.
         b.resize(b.size() + 10);
         return b;
       },
       "shorter than its pixel array"},
      {"BmpHugeClaim",
       [](auto&) {
         // Ten thousand million pixels, a count that does not fit 32 bits. The file has one pixel
         // byte, so the size limit has to be checked before the length of the data for this reason
         // to appear.
         return RawBmp{40, 100000, 100000, 1, 0, {}, {0, 0xFFFFFF}, {0}}.Bytes();
       },
       "million pixels"},
      {"BmpNegativeWidth", [](auto&) { return RawBmp{40, -5, 1, 24, 0, {}, {}, {0}}.Bytes(); }, "no pixels"},
      {"BmpOddHeader",
       [](auto&) {
         auto b = RawBmp{40, 1, 1, 24, 0, {}, {}, {0, 0, 0, 0}}.Bytes();
         Put32(b, 14, 20);
         return b;
       },
       "no known kind"},
      {"PngCutAfterItsHeader", [=](auto& d) { return cut(Valid(d, "p.png"), 40); }, "PNG picture cannot be read"},
      {"PngHugeClaim",
       [=](auto& d) {
         // Width and height in IHDR, with its checksum made right so only the size is wrong.
         auto b = Valid(d, "p.png");
         // PNG numbers are big-endian: 0x000186A0 is 100000. Width starts at byte 16 and height at
         // 20.
         for (int i : {16, 20}) b[i] = 0, b[i + 1] = 1, b[i + 2] = 0x86, b[i + 3] = 0xA0;  // 100000
         std::uint32_t crc = 0xFFFFFFFFu;
         // A PNG checksum covers the chunk's type and data but not its length: 4 bytes of "IHDR"
         // from offset 12 and 13 of data, up to byte 28. With the old checksum left in place the
         // file could be refused as damaged instead of too large.
         for (int i = 12; i < 29; ++i) {
           crc ^= b[i];
           // 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial
           // is applied just for set bits, without a branch.
           for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
         }
         crc ^= 0xFFFFFFFFu;
         // Stored high byte first, directly behind the data at 29.
         for (int i = 0; i < 4; ++i) b[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
         return b;
       },
       "million pixels"},
      {"PngDamagedPixelData",
       [=](auto& d) {
         auto b = Valid(d, "p.png");
         const std::string text(b.begin(), b.end());
         // The match is at the chunk's type, so its data starts 4 bytes on and the changed byte is
         // number 20 within it. The header chunk before it stays valid, and the fault turns up
         // while the pixels are read.
         b.at(text.find("IDAT") + 24) ^= 0x55;
         return b;
       },
       "PNG picture cannot be read"},
      {"JpegOnlyItsStart",
       [](auto&) {
         // A start marker and the first two bytes of an APP0 segment, with no length behind them:
         // enough to be taken for a JPEG and nothing to decode.
         return std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0};
       },
       "JPEG picture cannot be read"},
      {"JpegGarbage",
       [=](auto& d) {
         auto b = Valid(d, "j.jpg");
         // The first four bytes are kept so that the content is still recognised as a JPEG and
         // refused by that decoder, not as an unknown kind.
         std::fill(b.begin() + 4, b.end(), 0x5A);
         return b;
       },
       "JPEG picture cannot be read"},
      // libjpeg-turbo reads on past these, grey or smeared blocks in place of what is missing.
      {"JpegCutShort",
       [=](auto& d) {
         auto b = Valid(d, "j.jpg");
         return cut(b, b.size() * 2 / 3);
       },
       "JPEG picture cannot be read: Premature end of JPEG file"},
      {"JpegJunkBeforeItsEnd",
       [=](auto& d) {
         auto b = Valid(d, "j.jpg");
         // The last two bytes are the end marker, so the junk lands between the picture data and a
         // proper ending. The file is complete, yet the decoder's complaint must still lead to a
         // refusal.
         b.insert(b.end() - 2, {0x12, 0x34, 0x56});
         return b;
       },
       "JPEG picture cannot be read: Corrupt JPEG data: "},
      {"GifOnlyItsHeader", [=](auto& d) { return cut(Valid(d, "g.gif"), 13); }, "GIF picture cannot be read"},
      {"GifWithoutAFrame",
       [](auto&) { return std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}; },
       "holds no picture"},
      {"GifHugeScreen",
       [=](auto& d) {
         auto b = Valid(d, "g.gif");
         // Bytes 6 to 9 are the screen's width and height, so it claims 65535 x 65535, over 4000
         // million pixels, while its frame keeps its real size.
         b[6] = b[7] = b[8] = b[9] = 0xFF;
         return b;
       },
       "million pixels"},
  };
}

class BrokenPicture : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenPicture, IsRefusedWithItsReason) {
  TempDir dir;
  const auto bytes = GetParam().make(dir.File(""));
  const PictureRead read = DecodePicture(bytes);
  EXPECT_FALSE(read.ok());
  EXPECT_NE(read.error.find(GetParam().why), std::string::npos) << read.error;
  // A refusal must hand back no pixels, not even those decoded before the fault was met.
  EXPECT_TRUE(read.picture.rgba.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenPicture, ::testing::ValuesIn(BrokenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole message, so that each number the file gave is seen in its own place.
TEST(PictureReader, BmpRefusalsNameTheFilesNumbers) {
  // Lets a case below give a RawBmp as a bare list in braces.
  const auto pixelless = [](RawBmp bmp) { return bmp.Bytes(); };
  // The file is 58 bytes long with its pixels at 54, so 100 lies past its end and 30 inside its
  // headers.
  const auto withOffset = [](std::uint32_t offset) {
    auto b = RawBmp{40, 1, 1, 24, 0, {}, {}, {0, 0, 0, 0}}.Bytes();
    Put32(b, 10, offset);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  auto shortPixels = RawBmp{40, 8, 8, 24, 0, {}, {}, {}}.Bytes();
  shortPixels.resize(shortPixels.size() + 10);
  auto oddHeader = RawBmp{40, 1, 1, 24, 0, {}, {}, {0, 0, 0, 0}}.Bytes();
  Put32(oddHeader, 14, 20);
  auto sevenBits = RawBmp{40, 1, 1, 8, 0, {}, {0}, {0, 0, 0, 0}}.Bytes();
  Put16(sevenBits, 28, 7);
  // The run-length limits differ between runs and jumps. At 8 bits a row of 3 is stored 4 wide, so
  // 3 more pixels from column 2 reach 5 and are refused. At 4 bits it is stored 8 wide, and 9
  // literals are one too many. A jump may end at column 3, the edge itself, as
  // Rle8RunAndJumpToTheEdges shows, but 3 right from column 1 gives 4. Two up from row 0 leaves a
  // picture of 2 rows.
  const Case cases[] = {
      {"ShortPixels", shortPixels,
       "The BMP file is shorter than its pixel array: 192 bytes expected from offset 54, the file has 64 bytes."},
      {"OffsetPastTheEnd", withOffset(100),
       "The BMP file is shorter than its pixel array: it begins at offset 100, the file has 58 bytes."},
      {"OffsetIntoHeaders", withOffset(30), "The BMP file's pixel data offset (30) points into its headers."},
      {"HugeClaim", pixelless({40, 100000, 90000, 1, 0, {}, {0, 0xFFFFFF}, {0}}),
       "The picture (100000 x 90000) is larger than 40 million pixels; make it smaller first."},
      {"NegativeWidth", pixelless({40, -5, 3, 24, 0, {}, {}, {0}}), "The picture has no pixels (-5 x 3)."},
      {"Rle8On24Bits", pixelless({40, 1, 1, 24, 1, {}, {}, {0, 1}}),
       "The BMP pixel array is compressed (method 1), which does not fit its 24 bits per pixel."},
      {"Os2Huffman", pixelless({64, 1, 1, 24, 3, {}, {}, {0, 0, 0, 0}}),
       "The BMP pixel array is compressed (method 3) in an OS/2 way that cannot be read."},
      // As written: the depth is 0, the pixel array a whole JPEG or PNG file.
      {"JpegInside", pixelless({40, 1, 1, 0, 4, {}, {}, {0xFF, 0xD8, 0xFF, 0xD9}}),
       "The BMP file holds a JPEG picture in place of its pixels (compression method 4), which cannot be read; save "
       "it as a plain BMP or a JPEG file."},
      {"PngInside", pixelless({40, 1, 1, 0, 5, {}, {}, {0x89, 'P', 'N', 'G'}}),
       "The BMP file holds a PNG picture in place of its pixels (compression method 5), which cannot be read; save it "
       "as a plain BMP or a PNG file."},
      {"UnknownMethod", pixelless({40, 1, 1, 24, 9, {}, {}, {0, 0, 0, 0}}),
       "The BMP pixel array is compressed (method 9) as JPEG, PNG or another way that cannot be read."},
      // Pixels that name colours the palette lacks, or compressed codes that draw outside the
      // picture: no reading of them prints what was meant.
      {"IndexPastThePalette", pixelless({40, 2, 1, 8, 0, {}, {0xFF0000}, {0, 7, 0, 0}}),
       "The BMP picture uses colour 7, past the end of its 1-colour palette."},
      {"OneBitIndexPastAOneColourPalette", pixelless({40, 8, 1, 1, 0, {}, {0xFF0000}, {0x01, 0, 0, 0}}),
       "The BMP picture uses colour 1, past the end of its 1-colour palette."},
      {"Rle8IndexPastThePalette", pixelless({40, 3, 1, 8, 1, {}, kRgbw, {2, 5, 0, 1}}),
       "The BMP picture uses colour 5, past the end of its 4-colour palette."},
      {"Rle4LiteralIndexPastThePalette", pixelless({40, 3, 1, 4, 2, {}, kRgbw, {0, 3, 0x12, 0x70, 0, 1}}),
       "The BMP picture uses colour 7, past the end of its 4-colour palette."},
      // A row of 3 is stored 4 bytes wide (8 pixels at 4 bits): runs may fill it that far.
      {"Rle8RunPastTheRightEdge", pixelless({40, 3, 2, 8, 1, {}, kRgbw, {2, 1, 3, 1, 0, 1}}),
       "The BMP file's compressed pixel data runs past the right edge of the picture: 3 pixels from column 2 of 3."},
      {"Rle4LiteralsPastTheRightEdge", pixelless({40, 3, 1, 4, 2, {}, kRgbw, {0, 9, 0x12, 0x30, 0, 0, 0, 0, 0, 1}}),
       "The BMP file's compressed pixel data runs past the right edge of the picture: 9 pixels from column 0 of 3."},
      {"Rle8JumpPastTheRightEdge", pixelless({40, 3, 2, 8, 1, {}, kRgbw, {1, 1, 0, 2, 3, 0, 0, 1}}),
       "The BMP file's compressed pixel data jumps outside the picture: 3 right and 0 up from column 1, row 0 of 3 x "
       "2."},
      {"Rle8JumpAboveTheTop", pixelless({40, 3, 2, 8, 1, {}, kRgbw, {0, 2, 0, 2, 1, 1, 0, 1}}),
       "The BMP file's compressed pixel data jumps outside the picture: 0 right and 2 up from column 0, row 0 of 3 x "
       "2."},
      {"SevenBits", sevenBits, "The BMP picture has 7 bits per pixel, which is no BMP depth."},
      {"OddHeader", oddHeader, "The BMP file has a 20-byte header, which is no known kind."},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodePicture(c.bytes).error, c.message) << c.name;
}

TEST(PictureReader, AMissingFileIsRefusedWithItsPath) {
  TempDir dir;
  const PictureRead read = ReadPicture(dir.File("gone.png"));
  EXPECT_FALSE(read.ok());
  // The path must appear in the message; the rest of its wording is left open.
  EXPECT_NE(read.error.find(dir.File("gone.png")), std::string::npos) << read.error;
}

}  // namespace
}  // namespace quillon::test
