// Big pictures are decoded on one thread and handed to their receiver on another: what arrives
// must be exactly what a direct decode gives, a file broken late must still be refused, and a
// receiver that fails must fail the read, never hang it.
#include <gtest/gtest.h>

#include <new>

#include "logo/Picture.h"
#include "tests/logo/LogoTestFiles.h"

namespace quillon::test {
namespace {

// Past the size from which rows are queued, with an odd width.
constexpr int kW = 1301, kH = 800;

struct Kind {
  const char* name;
  const char* file;
  std::vector<std::string> args;
  PictureRead (*direct)(std::span<const std::uint8_t>);
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

std::vector<std::uint8_t> Written(TempDir& dir, const Kind& kind) {
  WritePpm(dir.File("src.ppm"), kW, kH, NoisyPixel);
  std::vector<std::string> args{dir.File("src.ppm")};
  args.insert(args.end(), kind.args.begin(), kind.args.end());
  args.push_back(dir.File(kind.file));
  if (!RunConvert(args)) return {};
  return ReadBytes(dir.File(kind.file));
}

class BigPicture : public ::testing::TestWithParam<Kind> {};

TEST_P(BigPicture, ArrivesAsADirectDecodeGivesIt) {
  TempDir dir;
  const auto bytes = Written(dir, GetParam());
  ASSERT_FALSE(bytes.empty()) << "ImageMagick could not write the picture";
  const PictureRead queued = DecodePicture(bytes);
  const PictureRead direct = GetParam().direct(bytes);
  ASSERT_TRUE(queued.ok()) << queued.error;
  ASSERT_TRUE(direct.ok()) << direct.error;
  EXPECT_EQ(queued.picture.width, kW);
  EXPECT_EQ(queued.picture.height, kH);
  EXPECT_TRUE(queued.picture.rgba == direct.picture.rgba);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BigPicture,
                         ::testing::Values(Kind{"PngRgb", "p.png", {}, DecodePngPicture},
                                           Kind{"PngWithAlpha",
                                                "p.png",
                                                {"-alpha", "on", "-channel", "A", "-fx", "i/w", "+channel"},
                                                DecodePngPicture},
                                           Kind{"Jpeg", "j.jpg", {"-quality", "90"}, DecodeJpegPicture},
                                           Kind{"Gif", "g.gif", {}, DecodeGifPicture},
                                           Kind{"Bmp", "b.bmp", {"-define", "bmp:format=bmp3"}, DecodeBmpPicture}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BigPicture, DamageNearItsEndIsRefusedAfterManyRowsWentAhead) {
  TempDir dir;
  auto bytes = Written(dir, Kind{"PngRgb", "p.png", {}, DecodePngPicture});
  ASSERT_FALSE(bytes.empty());
  bytes.at(bytes.size() - 5000) ^= 0x55;  // inside the last pixel data
  const PictureRead read = DecodePicture(bytes);
  EXPECT_FALSE(read.ok());
  EXPECT_NE(read.error.find("PNG picture cannot be read"), std::string::npos) << read.error;
  EXPECT_TRUE(read.picture.rgba.empty());
}

// Takes rows until it runs out of memory.
class FailingReceiver : public PictureRows {
 public:
  explicit FailingReceiver(int rowsBeforeFailing) : left_(rowsBeforeFailing) {}
  std::string Begin(int, int) override { return {}; }
  void Row(const std::uint8_t*) override {
    if (left_-- == 0) throw std::bad_alloc();
  }
  int Left() const { return left_; }

 private:
  int left_;
};

TEST(BigPicture, AReceiverThatFailsFailsTheRead) {
  const auto bmp = MakeBmp24(kW, kH, NoisyPixel);
  for (int rows : {0, 10, kH - 1}) {
    FailingReceiver receiver(rows);
    EXPECT_THROW(DecodePictureRows(bmp, receiver), std::bad_alloc) << rows;
    EXPECT_EQ(receiver.Left(), -1) << "no row may reach a receiver after it failed";
  }
}

}  // namespace
}  // namespace quillon::test
