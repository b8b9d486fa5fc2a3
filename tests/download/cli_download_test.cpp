// quillon-cli download against the quillon-vprinter program, both at real time.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/CliProcess.h"
#include "tests/support/CliRun.h"
#include "tests/support/VPrinterProcess.h"

namespace quillon::test {
namespace {

namespace fs = std::filesystem;

class TempFile {
 public:
  TempFile(const std::string& name, std::size_t length) {
    char dir[] = "/tmp/quillon-dl-XXXXXX";
    dir_ = ::mkdtemp(dir);
    path_ = dir_ + "/" + name;
    bytes_.resize(length);
    for (std::size_t i = 0; i < length; ++i) bytes_[i] = static_cast<char>((i * 31 + i / 1024) & 0xFF);
    std::ofstream(path_, std::ios::binary).write(bytes_.data(), static_cast<std::streamsize>(length));
  }
  ~TempFile() { fs::remove_all(dir_); }
  const std::string& Path() const { return path_; }
  std::string Sha256() const {
    return QCryptographicHash::hash(QByteArray(bytes_.data(), static_cast<qsizetype>(bytes_.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
  }

 private:
  std::string dir_, path_;
  std::vector<char> bytes_;
};

QJsonObject OnlyImage(const VPrinterProcess& printer) {
  const QJsonArray images = printer.State()["images"].toArray();
  return images.size() == 1 ? images[0].toObject() : QJsonObject();
}

class FirmwareSizeTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FirmwareSizeTest, PrinterStoresTheFileExactly) {
  const TempFile file("fw.bin", GetParam());
  VPrinterProcess printer({"--upgrade-mode"});
  const CliResult run = RunCli({"--port", printer.Path(), "download", "firmware", file.Path()}, 120000);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Bin file download OK! Transmit " + std::to_string(GetParam()) + " bytes."),
            std::string::npos);
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["images"].toArray().size() == 1; }));
  const QJsonObject image = OnlyImage(printer);
  EXPECT_EQ(image["kind"].toString().toStdString(), "firmware");
  EXPECT_EQ(image["length"].toInteger(), static_cast<qint64>(GetParam()));
  EXPECT_EQ(image["sha256"].toString().toStdString(), file.Sha256());
  // Not a terminal: one progress line per tenth, the last at 100%.
  if (GetParam() == 300000) {
    EXPECT_EQ(Count(run.err, "download: "), 10) << run.err;
  }
  EXPECT_NE(run.err.find("download: 100%"), std::string::npos);
}

// 300000 bytes is 293 blocks at about a tenth of a second each.
INSTANTIATE_TEST_SUITE_P(Sizes, FirmwareSizeTest, ::testing::Values(1, 1024, 1500, 300000));

TEST(CliDownloadTest, FontRecordsTheFileNameWithoutFolder) {
  const TempFile file("GB2312 pack.fnt", 3000);
  VPrinterProcess printer;
  const CliResult run = RunCli({"--port", printer.Path(), "download", "font", file.Path()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["images"].toArray().size() == 1; }));
  const QJsonObject image = OnlyImage(printer);
  EXPECT_EQ(image["kind"].toString().toStdString(), "font");
  EXPECT_EQ(image["name"].toString().toStdString(), "GB2312 pack.fnt");
  EXPECT_EQ(image["sha256"].toString().toStdString(), file.Sha256());
}

TEST(CliDownloadTest, PrinterCancelExitsNonZeroWithTheJobsMessage) {
  const TempFile file("fw.bin", 5000);
  VPrinterProcess printer({"--upgrade-mode", "--fault", "cancel:2"});
  const CliResult run = RunCli({"--port", printer.Path(), "download", "firmware", file.Path()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Download Error!"), std::string::npos) << run.err;
  EXPECT_TRUE(printer.State()["images"].toArray().isEmpty());
}

TEST(CliDownloadTest, MissingFileOrPortFails) {
  const CliResult noFile = RunCli({"--port", "/nonexistent/tty", "download", "font", "/nonexistent/pack.bin"});
  EXPECT_EQ(noFile.exitCode, 1);
  EXPECT_NE(noFile.err.find("Please select a file to send!"), std::string::npos);

  const TempFile file("fw.bin", 10);
  const CliResult noPort = RunCli({"download", "firmware", file.Path()});
  EXPECT_EQ(noPort.exitCode, 1);
  EXPECT_NE(noPort.err.find("Can not open IO Port，failed to upgrade!"), std::string::npos) << noPort.err;
}

// Refused before the port is opened (a port that does not exist would be the error otherwise),
// with the reason, and without reading a byte of what cannot be a printer's file.
TEST(CliDownloadTest, FilesThatCannotBeSentAreRefusedBeforeThePort) {
  const TempFile empty("empty.bin", 0);
  const TempFile huge("huge.bin", 0);
  fs::resize_file(huge.Path(), 1ull << 30);  // sparse: no disk, and no memory unless read
  struct Case {
    const char* kind;
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"firmware", empty.Path(), empty.Path() + " is empty, so it cannot be a firmware image."},
      {"firmware", huge.Path(),
       huge.Path() + " has 1073741824 bytes, more than a firmware image can have (8 MiB at most)."},
      {"font", "/dev/zero", "/dev/zero is not a regular file, so it cannot be a language pack."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const CliResult run = RunCli({"--port", "/nonexistent/tty", "download", c.kind, c.file}, 20000);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
}

// A printer at 4800 baud takes 2.14 s to receive a block, longer than the reply window lasts
// from the write: the window counts from when the block has left.
TEST(CliDownloadTest, FontDownloadAt4800Baud) {
  const TempFile file("lang.bin", 700);
  VPrinterProcess printer({"--pace", "--baud", "4800"});
  const CliResult run = RunCli({"--port", printer.Path(), "--baud", "4800", "download", "font", file.Path()}, 60000);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("download OK! Transmit 700 bytes."), std::string::npos);
  EXPECT_EQ(OnlyImage(printer)["sha256"].toString().toStdString(), file.Sha256());
}

TEST(CliDownloadTest, CtrlCCancelsTheTransfer) {
  const TempFile file("fw.bin", 200 * 1024);
  VPrinterProcess printer({"--upgrade-mode"});
  CliProcess cli({"--port", printer.Path(), "download", "firmware", file.Path()});
  ASSERT_TRUE(cli.Started());
  // Interrupt once the first tenth has gone through, as a user watching the bar would.
  ASSERT_TRUE(cli.WaitForOutput("download: ", 1, 60000)) << cli.Output();
  cli.Interrupt();
  const CliResult run = cli.Wait(60000);
  ASSERT_EQ(run.exitCode, 1) << "killed instead of cancelling: " << run.err;
  EXPECT_NE(run.err.find("Download Error! (cancelled)"), std::string::npos) << run.err;
  EXPECT_EQ(Count(run.err, "download: "), 1) << run.err;  // stopped at the next block, long before 20%
  EXPECT_TRUE(printer.State()["images"].toArray().isEmpty());
}

}  // namespace
}  // namespace quillon::test
