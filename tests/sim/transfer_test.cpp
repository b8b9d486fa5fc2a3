/*
 * Runs whole block transfers against a virtual printer, with the test playing the sender. A Link
 * joins the two ends; a test sends a download command or starts in upgrade mode, waits for the
 * printer's 'C', sends the blocks and the end mark, and then reads the printer's state. The
 * control bytes are those of XMODEM: 'C' asks for a start, 0x06 acknowledges, 0x04 ends the data
 * and 0x18 cancels. The printer works on its own while the test runs, so the state is read after
 * WaitFor has seen the awaited change.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <memory>

#include "base/Clock.h"
#include "sim/StateJson.h"
#include "sim/VirtualPrinter.h"
#include "tests/sim/BlockFrames.h"
#include "tests/sim/HostLine.h"

namespace quillon::sim {
namespace {

using test::FramesFor;
using test::HostLine;
using test::Pattern;

constexpr int kWaitMs = 3000;

// A printer and the host's end of its link, over a pty or a socketpair.
class Link {
 public:
  // Over a pty, PtyPrinter supplies the printer and the path the host opens. Over a socketpair,
  // the Link holds the printer itself and one of the two descriptors. In both cases printer_ only
  // points at a printer that another member owns.
  Link(bool overPty, Options options) {
    if (overPty) {
      pty_ = std::make_unique<PtyPrinter>(options);
      host_ = std::make_unique<HostLine>(pty_->SlavePath(), options.initialBaud);
      printer_ = &pty_->Printer();
    } else {
      int fds[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
      printerFd_ = fds[0];
      host_ = std::make_unique<HostLine>(fds[1]);
      own_ = std::make_unique<VirtualPrinter>(options);
      own_->Start(printerFd_);
      printer_ = own_.get();
    }
  }
  ~Link() {
    // The printer goes first, while its descriptor is still open; closing the descriptor earlier
    // would pull it from under a running printer. Over a pty both steps do nothing, as own_ is
    // null and printerFd_ is -1.
    own_.reset();
    if (printerFd_ >= 0) ::close(printerFd_);
  }
  HostLine& Host() { return *host_; }
  VirtualPrinter& Printer() { return *printer_; }

  // The sender's side of a transfer once the start request is in: every block, then EOT.
  void SendImage(const std::vector<std::uint8_t>& image) {
    // One block at a time: the next is sent only after the last was acknowledged. A failed ASSERT
    // leaves this helper but not the calling test, which goes on to its own checks.
    for (const auto& frame : FramesFor(image, false)) {
      ASSERT_TRUE(host_->Send(frame));
      ASSERT_EQ(ReadAfterRequests(), "\x06");
    }
    host_->Send("\x04");
    ASSERT_EQ(ReadAfterRequests(), "\x06");
  }

  // A reply, without the start requests around it (late ones, or the next transfer's).
  std::string ReadAfterRequests() {
    std::string r = host_->Read(2000, 20);
    // Drops each 'C' wherever it stands, which works because the replies expected here are made of
    // 0x06 or 0x18 bytes.
    std::erase(r, 'C');
    return r;
  }

 private:
  std::unique_ptr<PtyPrinter> pty_;
  std::unique_ptr<VirtualPrinter> own_;
  int printerFd_ = -1;
  std::unique_ptr<HostLine> host_;
  VirtualPrinter* printer_ = nullptr;
};

class TransferTest : public ::testing::TestWithParam<bool> {};

TEST_P(TransferTest, FontDownloadIsStoredAndThePrinterListensToCommandsAgain) {
  Link link(GetParam(), Options{});
  const std::vector<std::uint8_t> image = Pattern(1500);
  link.Host().Send("+DOWNLOAD FONT:greek.bin\r\n");
  EXPECT_EQ(link.Host().Read(2000, 20), "C");
  link.SendImage(image);
  ASSERT_TRUE(link.Printer().WaitFor([](const PrinterState& s) { return s.images.size() == 1; }, kWaitMs));
  const ReceivedImage stored = link.Printer().State().images[0];
  EXPECT_EQ(stored.kind, "font");
  EXPECT_EQ(stored.name, "greek.bin");
  EXPECT_EQ(stored.data, image);

  // An answered command shows that the printer has left the transfer and reads lines again; the
  // empty console shows that no block bytes were taken for text.
  link.Host().Send("+AUTOBIND:1\r\n");
  EXPECT_EQ(link.Host().Read(), "OK\r\n");
  EXPECT_TRUE(link.Printer().State().console.empty());
}

TEST_P(TransferTest, CancelledTransferLeavesNoImageAndNoConsoleNoise) {
  // The 48 bytes fit in one frame, so cancelling at block 1 hits the first thing the host sends
  // after the command.
  Link link(GetParam(), Options{.faults = Faults{.cancelAtBlock = 1}});
  link.Host().Send("+DOWNLOAD LOGO:0,48\r\n");
  EXPECT_EQ(link.Host().Read(2000, 20), "C");
  link.Host().Send(FramesFor(Pattern(48), false)[0]);
  EXPECT_EQ(link.ReadAfterRequests(), "\x18\x18");
  link.Host().Send("\x06");  // the sender acknowledges the cancel
  // Sent right behind the lone 0x06: if that byte were kept as text, it would show in the console
  // or spoil this command.
  link.Host().Send("+SELFTEST\r\n");
  ASSERT_TRUE(link.Printer().WaitFor([](const PrinterState& s) { return s.selftest_count == 1; }, kWaitMs));
  const PrinterState s = link.Printer().State();
  EXPECT_TRUE(s.images.empty());
  EXPECT_TRUE(s.console.empty()) << HexText(s.console);
}

INSTANTIATE_TEST_SUITE_P(Links, TransferTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Pty" : "Socket"; });

TEST(UpgradeMode, AsksForFirmwareWithoutACommandAndAgainAfterwards) {
  clock::ScopedScale fast(0.05);
  Link link(true, Options{.upgradeMode = true});
  // Only the first byte is compared, since the request may have been repeated by the time it is
  // read.
  EXPECT_EQ(link.Host().Read(2000, 20)[0], 'C');
  link.SendImage(Pattern(1024));
  ASSERT_TRUE(link.Printer().WaitFor([](const PrinterState& s) { return s.images.size() == 1; }, kWaitMs));
  EXPECT_EQ(link.Printer().State().images[0].kind, "firmware");
  EXPECT_EQ(link.Printer().State().images[0].data, Pattern(1024));
  EXPECT_EQ(link.Host().Read(2000, 20)[0], 'C');
}

TEST(UpgradeMode, SilentPrinterAsksForNothing) {
  clock::ScopedScale fast(0.05);
  // The silent fault has to win over upgrade mode, which would otherwise send 'C' unasked.
  Link link(true, Options{.faults = Faults{.silent = true}, .upgradeMode = true});
  EXPECT_EQ(link.Host().Read(300), "");
}

struct LogoCase {
  std::size_t length;
  int width;
};

class LogoPngTest : public ::testing::TestWithParam<LogoCase> {};

TEST_P(LogoPngTest, StoredLogoIsWrittenOnePixelPerDot) {
  // The process id keeps parallel runs apart, and the folder is cleared first so that an old
  // picture cannot satisfy the test.
  const auto dir = std::filesystem::temp_directory_path() / ("quillon-logo-png-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  Link link(true, Options{.logoPngDir = dir.string()});
  std::vector<std::uint8_t> raster(GetParam().length, 0x00);
  raster[0] = 0x80;                  // top-left dot
  raster[raster.size() - 1] = 0x01;  // bottom-right dot
  link.Host().Send("+DOWNLOAD LOGO:1," + std::to_string(raster.size()) + "\r\n");
  EXPECT_EQ(link.Host().Read(2000, 20), "C");
  link.SendImage(raster);
  ASSERT_TRUE(link.Printer().WaitFor([](const PrinterState& s) { return s.images.size() == 1; }, kWaitMs));
  EXPECT_EQ(link.Printer().State().images[0].slot, 1);

  // Opened without a further wait, so the picture must be complete by the time the image appears
  // in the state.
  const QImage png(QString::fromStdString((dir / "logo-1-slot1.png").string()));
  ASSERT_FALSE(png.isNull());
  // Eight dots to a byte: 4800 bytes at width 384 make 100 rows, 1600 bytes at width 640 make 20.
  const int height = static_cast<int>(raster.size()) * 8 / GetParam().width;
  EXPECT_EQ(png.width(), GetParam().width);
  EXPECT_EQ(png.height(), height);
  EXPECT_EQ(qGray(png.pixel(0, 0)), 0);
  // The neighbours of both corner dots must be white, which catches a reversed bit order, a wrong
  // row length or dots drawn larger than one pixel.
  EXPECT_EQ(qGray(png.pixel(1, 0)), 255);
  EXPECT_EQ(qGray(png.pixel(0, 1)), 255);
  EXPECT_EQ(qGray(png.pixel(GetParam().width - 1, height - 1)), 0);
  EXPECT_EQ(qGray(png.pixel(GetParam().width - 2, height - 1)), 255);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Widths, LogoPngTest, ::testing::Values(LogoCase{4800, 384}, LogoCase{1600, 640}));

TEST(Pace, BlockIsNotAcknowledgedBeforeItHasCrossedTheWire) {
  // 1029 bytes at 9600 baud take 1.07 s on a real wire; a fifth of that on this clock.
  clock::ScopedScale fifth(0.2);
  Link link(true, Options{.pace = true, .initialBaud = 9600});
  link.Host().Send("+DOWNLOAD FONT:a\r\n");
  EXPECT_EQ(link.Host().Read(2000, 20), "C");
  const auto frame = FramesFor(Pattern(10), false)[0];
  // Taken before the send, so the measured time covers the whole crossing.
  const auto sent = std::chrono::steady_clock::now();
  link.Host().Send(frame);
  EXPECT_EQ(link.ReadAfterRequests(), "\x06");
  const auto took = std::chrono::steady_clock::now() - sent;
  // At ten bits a byte this is 1071875 microseconds, and a fifth of it is 214375. The LL suffix
  // matters, because the product, 10290000000, does not fit in 32 bits. Only a lower bound is
  // checked, so a slow machine cannot fail the test.
  EXPECT_GE(took, std::chrono::microseconds(1029 * 10 * 1000000LL / 9600) / 5);
}

}  // namespace
}  // namespace quillon::sim
