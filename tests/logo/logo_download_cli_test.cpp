// quillon-cli download logo against the virtual printer: the announcing line with the slot
// rule and the byte count, and the printer stores exactly the converted raster.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>

#include "tests/logo/LogoTestFiles.h"
#include "tests/support/CliRun.h"
#include "tests/support/VPrinterProcess.h"

namespace quillon::test {
namespace {

struct SlotCase {
  const char* name;
  std::vector<std::string> slotArgs;
  const char* commandLine;
  int storedSlot;
};

void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class LogoDownloadCli : public ::testing::TestWithParam<SlotCase> {};

TEST_P(LogoDownloadCli, AnnouncesTheSlotAndStoresTheRaster) {
  TempDir dir;
  const int w = 384, h = 100;
  const auto bmp = dir.File("pic.bmp");
  WriteBytes(bmp, MakeBmp24(w, h, NoisyPixel));
  const auto raster = ExpectedRaster(w, h, NoisyPixel);
  VPrinterProcess printer;

  std::vector<std::string> args{"--port", printer.Path(), "download", "logo", bmp};
  args.insert(args.end(), GetParam().slotArgs.begin(), GetParam().slotArgs.end());
  const auto r = RunCli(args, 60000);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("download OK! Transmit 4800 bytes."), std::string::npos) << r.out;

  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return !s["images"].toArray().isEmpty(); }));
  const auto state = printer.State();
  const auto commands = state["commands"].toArray();
  ASSERT_EQ(commands.size(), 1);
  EXPECT_EQ(commands[0].toString().toStdString(), GetParam().commandLine);
  const auto image = state["images"].toArray()[0].toObject();
  EXPECT_EQ(image["kind"].toString(), "logo");
  EXPECT_EQ(image["slot"].toInt(), GetParam().storedSlot);
  EXPECT_EQ(image["length"].toInt(), 4800);
  const QByteArray bytes(reinterpret_cast<const char*>(raster.data()), static_cast<qsizetype>(raster.size()));
  EXPECT_EQ(image["sha256"].toString(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

INSTANTIATE_TEST_SUITE_P(Slots, LogoDownloadCli,
                         ::testing::Values(SlotCase{"Slot2SendsIndex1", {"--slot", "2"}, "+DOWNLOAD LOGO:1,4800", 1},
                                           SlotCase{"Slot1SendsIndex0", {"--slot", "1"}, "+DOWNLOAD LOGO:0,4800", 0},
                                           SlotCase{"DefaultIsSlot1", {}, "+DOWNLOAD LOGO:0,4800", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogoDownloadCliRefuses, ABrokenPictureBeforeAnythingIsSent) {
  TempDir dir;
  auto bytes = MakeBmp24(640, 4, NoisyPixel);
  bytes.resize(bytes.size() - 1);
  WriteBytes(dir.File("cut.bmp"), bytes);
  VPrinterProcess printer;

  const auto r = RunCli({"--port", printer.Path(), "download", "logo", dir.File("cut.bmp"), "--slot", "2"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("shorter than its pixel array"), std::string::npos) << r.err;
  EXPECT_TRUE(printer.State()["commands"].toArray().isEmpty());
}

TEST(LogoDownloadCliRefuses, ASlotThePrinterDoesNotHave) {
  TempDir dir;
  WriteBytes(dir.File("pic.bmp"), MakeBmp24(384, 2, NoisyPixel));
  const auto r = RunCli({"--port", "/nonexistent", "download", "logo", dir.File("pic.bmp"), "--slot", "3"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("--slot"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quillon::test
