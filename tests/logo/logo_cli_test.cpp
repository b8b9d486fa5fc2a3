// quillon-cli logo convert, run as a user runs it.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "tests/logo/LogoTestFiles.h"
#include "tests/support/CliRun.h"

namespace quillon::test {
namespace {

TEST(LogoConvertCli, WritesTheRasterAndAPreviewOfIt) {
  TempDir dir;
  const int w = 640, h = 21;
  WritePpm(dir.File("in.ppm"), w, h, NoisyPixel);
  ASSERT_TRUE(RunConvert({dir.File("in.ppm"), "-type", "TrueColor", dir.File("pic.bmp")}));

  const auto r =
      RunCli({"logo", "convert", dir.File("pic.bmp"), "-o", dir.File("pic.raw"), "--preview", dir.File("pic.png")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("1680 bytes"), std::string::npos) << r.out;
  const auto expected = ExpectedRaster(w, h, NoisyPixel);
  EXPECT_EQ(ReadBytes(dir.File("pic.raw")), expected);

  QImage preview(QString::fromStdString(dir.File("pic.png")));
  ASSERT_EQ(preview.width(), w);
  ASSERT_EQ(preview.height(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb want = PrintsDot(NoisyPixel(x, y)) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
      ASSERT_EQ(preview.pixel(x, y) & 0xFFFFFFu, want & 0xFFFFFFu) << x << "," << y;
    }
}

struct RefusedCase {
  const char* name;
  const char* fileName;
  std::function<std::vector<std::uint8_t>()> content;
  const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class LogoConvertCliRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(LogoConvertCliRefuses, WithAMessageAndNoOutput) {
  TempDir dir;
  const auto path = dir.File(GetParam().fileName);
  WriteBytes(path, GetParam().content());
  const auto r = RunCli({"logo", "convert", path, "-o", dir.File("out.raw")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.raw")));
}

INSTANTIATE_TEST_SUITE_P(Pictures, LogoConvertCliRefuses,
                         ::testing::Values(RefusedCase{"Truncated", "t.bmp",
                                                       [] {
                                                         auto b = MakeBmp24(384, 2, NoisyPixel);
                                                         b.resize(b.size() - 100);
                                                         return b;
                                                       },
                                                       "shorter than its pixel array"},
                                           RefusedCase{"Compressed", "c.bmp",
                                                       [] {
                                                         auto b = MakeBmp24(384, 2, NoisyPixel);
                                                         Put32(b, 30, 1);
                                                         return b;
                                                       },
                                                       "compressed"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon::test
