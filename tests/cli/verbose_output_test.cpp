// quillon-cli -v shows the printer's replies as they came; a printer's bytes must not become
// orders to the user's terminal. A printer of the test's own on a real pty sends replies with
// terminal controls in them.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CliRun.h"
#include "tests/support/Pty.h"

namespace quillon::test {
namespace {

// Answers the command lines with the replies in turn, the last one for ever, until stopped.
class ReplyingPrinter {
 public:
  ReplyingPrinter(PtyPair& pty, std::vector<std::string> replies)
      : pty_(pty), replies_(std::move(replies)), thread_([this] { Run(); }) {}
  ~ReplyingPrinter() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    std::string line;
    while (!stop_) {
      pollfd p{pty_.MasterFd(), POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(pty_.MasterFd(), buffer, sizeof buffer);
      if (n <= 0) continue;
      line.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = line.find("\r\n")) != std::string::npos; line.erase(0, end + 2))
        pty_.WriteBytes(replies_[std::min(answered_++, replies_.size() - 1)]);
    }
  }

  PtyPair& pty_;
  std::vector<std::string> replies_;
  std::size_t answered_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(CliVerbose, ControlBytesFromThePrinterAreShownEscaped) {
  PtyPair pty;
  // The transaction reads 10 bytes of the first reply and 4 of the next: a title change and a
  // bare CR that would overwrite the line; then a C1 control in UTF-8 before a letter a
  // terminal only draws.
  ReplyingPrinter printer(pty, {"\x1b]0;x\x07\rOK\n", "\xC2\x9b\xC3\xA9", "OK\r\n"});
  const CliResult run = RunCli({"-v", "--port", pty.SlavePath(), "--baud", "115200", "set"}, 20000);
  EXPECT_NE(run.err.find("Read from COMM:\\x1b]0;x\\x07\\x0dOK\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Read from COMM:\\xc2\\x9b\xC3\xA9\n"), std::string::npos) << run.err;
  for (const char raw : {'\x1b', '\x07', '\r', '\x9b'})
    EXPECT_EQ(run.err.find(raw), std::string::npos) << "raw byte " << static_cast<int>(static_cast<unsigned char>(raw));
}

}  // namespace
}  // namespace quillon::test
