// quillon-cli download against the quillon-vprinter program, both at real time.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/CliRun.h"
#include "tests/support/VPrinterProcess.h"

extern char** environ;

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

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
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
INSTANTIATE_TEST_SUITE_P(Sizes, FirmwareSizeTest, ::testing::Values(0, 1, 1024, 1500, 300000));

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

TEST(CliDownloadTest, CtrlCCancelsTheTransfer) {
  const TempFile file("fw.bin", 200 * 1024);
  VPrinterProcess printer({"--upgrade-mode"});
  int errPipe[2];
  ASSERT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<std::string> args{QUILLON_CLI_PATH, "--port", printer.Path(), "download", "firmware", file.Path()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, QUILLON_CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(errPipe[1]);

  // Interrupt once the first tenth has gone through, as a user watching the bar would.
  std::string err;
  bool interrupted = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{errPipe[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(errPipe[0], buffer, sizeof buffer);
    if (n <= 0) break;
    err.append(buffer, static_cast<std::size_t>(n));
    if (!interrupted && err.find("download: ") != std::string::npos) {
      ::kill(pid, SIGINT);
      interrupted = true;
    }
  }
  ::close(errPipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(interrupted) << err;
  ASSERT_TRUE(WIFEXITED(status)) << "killed instead of cancelling: " << err;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(err.find("Download Error! (cancelled)"), std::string::npos) << err;
  EXPECT_EQ(Count(err, "download: "), 1) << err;  // stopped at the next block, long before 20%
  EXPECT_TRUE(printer.State()["images"].toArray().isEmpty());
}

}  // namespace
}  // namespace quillon::test
