// Opaque 8-bit RGB PNGs made by hand, so that every row filter, pixel data split over many
// chunks and each way such a file goes wrong are there on purpose: the pixels come out exactly,
// the receiver hears the size once, a file the quick inflater cannot take still gets libspng's
// answer, and damaged pixel data is refused by either.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "logo/Picture.h"
#include "logo/PngTruecolour.h"

namespace quillon {
namespace {

constexpr int kW = 37, kH = 23;  // odd: no row lines up with anything

std::vector<std::uint8_t> Pixels() {  // RGB, rows from the top; noisy so every Paeth branch runs
  std::mt19937 random(7);
  std::vector<std::uint8_t> rgb(kW * kH * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = static_cast<std::uint8_t>(i % 3 == 0 ? random() : (i * 13 + random() % 9));
  return rgb;
}

int PaethOf(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

// The rows with a filter byte each, filtered as PNG's five filters say.
std::vector<std::uint8_t> Filtered(const std::vector<std::uint8_t>& rgb, const std::function<int(int y)>& filterOf) {
  const int stride = kW * 3;
  std::vector<std::uint8_t> out;
  for (int y = 0; y < kH; ++y) {
    const int f = filterOf(y);
    out.push_back(static_cast<std::uint8_t>(f));
    for (int i = 0; i < stride; ++i) {
      const int x = rgb[y * stride + i];
      const int a = i >= 3 ? rgb[y * stride + i - 3] : 0;
      const int b = y > 0 ? rgb[(y - 1) * stride + i] : 0;
      const int c = i >= 3 && y > 0 ? rgb[(y - 1) * stride + i - 3] : 0;
      const int predicted = f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : f == 4 ? PaethOf(a, b, c) : 0;
      out.push_back(static_cast<std::uint8_t>(x - predicted));
    }
  }
  return out;
}

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A zlib stream of stored blocks of at most 100 bytes, then the Adler-32 of the data.
std::vector<std::uint8_t> Zlib(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out{0x78, 0x01};
  for (std::size_t at = 0; at < data.size(); at += 100) {
    const std::size_t n = std::min<std::size_t>(100, data.size() - at);
    out.push_back(at + n == data.size() ? 1 : 0);
    out.insert(out.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
    out.insert(out.end(), data.begin() + at, data.begin() + at + n);
  }
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) a = (a + byte) % 65521, b = (b + a) % 65521;
  PutBe32(out, (b << 16) | a);
  return out;
}

std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
  PutBe32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBe32(png, Crc(&png[start], png.size() - start));
}

struct PngSpec {
  std::function<int(int y)> filterOf = [](int) { return 0; };
  std::size_t idatSize = 1 << 20;  // the stream is cut into IDAT chunks of this size
  std::function<void(std::vector<std::uint8_t>& stream)> spoilStream = [](auto&) {};
  bool firstIdatCrcWrong = false;
  // Damage after the chunks are made: their CRCs are then stale.
  std::function<void(std::vector<std::uint8_t>& png)> spoilFile = [](auto&) {};
  // A transparent colour: libspng reads such a file, not the quick inflater.
  bool transparentColour = false;
};

std::vector<std::uint8_t> MakePng(const PngSpec& spec) {
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  PutBe32(ihdr, kW);
  PutBe32(ihdr, kH);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, adaptive filters, not interlaced
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x'});
  if (spec.transparentColour) Chunk(png, "tRNS", {0, 1, 0, 2, 0, 3});
  std::vector<std::uint8_t> stream = Zlib(Filtered(Pixels(), spec.filterOf));
  spec.spoilStream(stream);
  for (std::size_t at = 0; at < stream.size(); at += spec.idatSize) {
    Chunk(png, "IDAT", {stream.begin() + at, stream.begin() + std::min(stream.size(), at + spec.idatSize)});
    if (at == 0 && spec.firstIdatCrcWrong) png.back() ^= 1;
  }
  Chunk(png, "tEXt", {'E', 'n', 'd', 0, 'y'});
  Chunk(png, "IEND", {});
  spec.spoilFile(png);
  return png;
}

std::size_t ChunkAt(const std::vector<std::uint8_t>& png, const char* type) {
  return std::string(png.begin(), png.end()).find(type) - 4;
}

// Keeps what a reader hands over, RGB rows as they come, and how often it heard the size.
class Rows : public PictureRows {
 public:
  explicit Rows(std::string refuse = {}) : refuse_(std::move(refuse)) {}
  std::string Begin(int width, int height) override {
    ++begins;
    EXPECT_EQ(width, kW);
    EXPECT_EQ(height, kH);
    return refuse_;
  }
  void Row(const std::uint8_t* rgba) override {
    for (int x = 0; x < kW; ++x) rgb.insert(rgb.end(), rgba + 4 * x, rgba + 4 * x + 3);
  }
  void RowRgb(const std::uint8_t* row) override { rgb.insert(rgb.end(), row, row + kW * 3); }
  int begins = 0;
  std::vector<std::uint8_t> rgb;

 private:
  std::string refuse_;
};

enum class Quick { kTakesIt, kRefusesIt, kLeavesItBeforeBegin, kLeavesItAfterBegin, kNotItsFile };

struct Case {
  const char* name;
  PngSpec spec;
  Quick quick;
  const char* refusal;  // nullptr: the pixels come out exactly
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
  auto filter = [](int f) { return PngSpec{[f](int) { return f; }}; };
  PngSpec eachInTurn{[](int y) { return y % 5; }};
  PngSpec manyChunks = eachInTurn;
  manyChunks.idatSize = 7;
  PngSpec adlerWrong = eachInTurn;
  adlerWrong.spoilStream = [](auto& s) { s.back() ^= 1; };
  PngSpec adlerWrongTransparent = adlerWrong;
  adlerWrongTransparent.transparentColour = true;
  // A pixel byte changed in the only IDAT chunk, whose CRC libspng does not check: the stream's
  // checksum is all that finds it.
  PngSpec staleOnlyCrc = eachInTurn;
  staleOnlyCrc.spoilFile = [](auto& png) { png.at(ChunkAt(png, "IDAT") + 8 + 60) ^= 0x10; };
  PngSpec staleOnlyCrcTransparent = staleOnlyCrc;
  staleOnlyCrcTransparent.transparentColour = true;
  PngSpec badFilter{[](int y) { return y == 9 ? 5 : 1; }};
  PngSpec crcWrong = manyChunks;
  crcWrong.firstIdatCrcWrong = true;
  PngSpec shortStream = eachInTurn;
  shortStream.spoilStream = [](auto& s) { s.resize(s.size() - 300); };
  PngSpec padded = eachInTurn;  // a sound picture, its pixel data followed by more than it
  padded.spoilStream = [](auto& s) { s.resize(s.size() * 2, 0); };
  PngSpec trailing = eachInTurn;
  trailing.spoilStream = [](auto& s) { s.insert(s.end(), {1, 2, 3}); };
  return {
      {"None", filter(0), Quick::kTakesIt, nullptr},
      {"Sub", filter(1), Quick::kTakesIt, nullptr},
      {"Up", filter(2), Quick::kTakesIt, nullptr},
      {"Average", filter(3), Quick::kTakesIt, nullptr},
      {"Paeth", filter(4), Quick::kTakesIt, nullptr},
      {"EachFilterInTurn", eachInTurn, Quick::kTakesIt, nullptr},
      {"PixelDataInSevenByteChunks", manyChunks, Quick::kTakesIt, nullptr},
      {"StreamChecksumWrong", adlerWrong, Quick::kRefusesIt, "The PNG picture cannot be read: IDAT stream error."},
      {"StreamChecksumWrongWithATransparentColour", adlerWrongTransparent, Quick::kNotItsFile,
       "The PNG picture cannot be read: IDAT stream error."},
      {"PixelDamagedUnderTheOnlyChunksStaleCrc", staleOnlyCrc, Quick::kRefusesIt, "The PNG picture cannot be read: "},
      {"PixelDamagedUnderTheOnlyChunksStaleCrcWithATransparentColour", staleOnlyCrcTransparent, Quick::kNotItsFile,
       "The PNG picture cannot be read: IDAT stream error."},
      {"BytesAfterTheStream", trailing, Quick::kLeavesItAfterBegin, nullptr},
      {"PixelDataTwiceTheStream", padded, Quick::kLeavesItBeforeBegin, nullptr},
      {"FilterTypeFive", badFilter, Quick::kLeavesItAfterBegin, "The PNG picture cannot be read: "},
      {"PixelDataCrcWrong", crcWrong, Quick::kRefusesIt, "The PNG picture cannot be read: "},
      {"StreamCutShort", shortStream, Quick::kLeavesItAfterBegin, "The PNG picture cannot be read: "},
  };
}

class HandMadeRgbPng : public ::testing::TestWithParam<Case> {};

TEST_P(HandMadeRgbPng, ComesOutExactlyOrWithLibspngsAnswer) {
  const Case& c = GetParam();
  const std::vector<std::uint8_t> png = MakePng(c.spec);

  if (c.quick != Quick::kNotItsFile) {
    Rows quick;
    const TruecolourOutcome outcome = DecodeTruecolourPngRows(png, {kW, kH}, quick);
    EXPECT_EQ(outcome.result.has_value(), c.quick == Quick::kTakesIt || c.quick == Quick::kRefusesIt);
    if (c.quick == Quick::kRefusesIt && outcome.result) {
      EXPECT_EQ(outcome.result->rfind(c.refusal, 0), 0u) << *outcome.result;
    }
    if (c.quick == Quick::kLeavesItBeforeBegin || c.quick == Quick::kLeavesItAfterBegin) {
      EXPECT_EQ(outcome.begun, c.quick == Quick::kLeavesItAfterBegin);
    }
    if (c.quick != Quick::kTakesIt) {
      EXPECT_TRUE(quick.rgb.empty()) << "rows went out before the file was given up";
    }
  }

  Rows rows;
  const std::string error = DecodePngRows(png, rows);
  EXPECT_LE(rows.begins, 1);
  if (c.refusal) {
    EXPECT_EQ(error.rfind(c.refusal, 0), 0u) << error;
  } else {
    EXPECT_EQ(error, "");
    EXPECT_EQ(rows.begins, 1);
    EXPECT_TRUE(rows.rgb == Pixels()) << "the pixels differ from those written";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, HandMadeRgbPng, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults before the pixel data, in the chunks libspng reads first: each is named, not lost
// behind the state libspng is left in.
TEST(HandMadeRgbPngFaults, BeforeThePixelsAreNamed) {
  const std::vector<std::uint8_t> png = MakePng({});
  const std::size_t text = ChunkAt(png, "tEXt"), idat = ChunkAt(png, "IDAT");
  const auto head = [&png](std::size_t end) { return std::vector<std::uint8_t>(png.begin(), png.begin() + end); };
  const auto withChunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out = head(idat);
    Chunk(out, type, data);
    out.insert(out.end(), png.begin() + idat, png.end());
    return out;
  };
  std::vector<std::uint8_t> noPixels = head(idat);
  Chunk(noPixels, "IEND", {});
  struct Fault {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* reason;
  };
  const Fault faults[] = {
      {"CutInsideAChunk", head(text + 10), "end of stream"},
      {"NoPixelData", noPixels, "invalid chunk position"},
      {"PaletteOfTwoBytes", withChunk("PLTE", {0, 0}), "invalid chunk length"},
      {"UnknownCriticalChunk", withChunk("ABCD", {}), "unknown critical chunk"},
  };
  for (const Fault& f : faults) {
    Rows rows;
    EXPECT_EQ(DecodePngRows(f.file, rows), std::string("The PNG picture cannot be read: ") + f.reason + ".") << f.name;
    EXPECT_TRUE(rows.rgb.empty()) << f.name;
  }
}

TEST(HandMadeRgbPngReceiver, ARefusalOfTheSizeIsPassedOnAndNothingIsDecoded) {
  Rows rows("no room");
  EXPECT_EQ(DecodePngRows(MakePng({}), rows), "no room");
  EXPECT_EQ(rows.begins, 1);
  EXPECT_TRUE(rows.rgb.empty());
}

}  // namespace
}  // namespace quillon
