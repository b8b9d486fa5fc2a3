// The serial link over real pseudo-terminals: the desktop link's open and close rules, exclusive
// use, line rate and the read time-outs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "base/Clock.h"
#include "ports/serial/SerialPort.h"
#include "tests/support/DesktopLinkHolder.h"
#include "tests/support/Pty.h"
#include "tests/support/RecordingUi.h"

extern char** environ;

namespace quillon {
namespace {

using test::PtyPair;
using test::RecordingUi;
using Ms = std::chrono::milliseconds;

class DesktopSerialLink : public ::testing::Test, public test::DesktopLinkHolder {
 protected:
  void SetUp() override { ResetDesk(); }
  void TearDown() override { ResetDesk(); }

  RecordingUi ui;
  PtyPair pty;
};

TEST_F(DesktopSerialLink, NoPortChosenAsksForOneAndStaysClosed) {
  EXPECT_FALSE(Desk().Open());
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Please set COM port first！"});
  EXPECT_TRUE(ui.MainMessageIds().empty());
  ASSERT_NE(Desk().SerialPort(), nullptr);
  EXPECT_FALSE(Desk().SerialPort()->IsOpen());
}

TEST_F(DesktopSerialLink, OpenAppliesRateAndReportsOpened) {
  Desk().SetSerialPath(pty.SlavePath());
  Desk().SetBaud(14400);  // no POSIX constant exists for this rate
  ASSERT_TRUE(Desk().Open());
  EXPECT_EQ(pty.SlaveBaud(), 14400u);
  EXPECT_EQ(ui.MainMessageIds(), std::vector<int>{WM_PORT_OPENED});
  EXPECT_EQ(Desk().Port(), static_cast<CVirtualPort*>(Desk().SerialPort()));
}

TEST_F(DesktopSerialLink, OpeningAnOpenPortChangesNothingAndSaysNothing) {
  Desk().SetSerialPath(pty.SlavePath());
  Desk().SetBaud(9600);
  ASSERT_TRUE(Desk().Open());
  ui.Clear();
  Desk().SetBaud(115200);
  EXPECT_TRUE(Desk().Open());
  EXPECT_EQ(pty.SlaveBaud(), 9600u) << "the rate must not be re-applied";
  EXPECT_TRUE(ui.MainMessageIds().empty());
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(DesktopSerialLink, MissingDeviceReportsErrorAndNotOpened) {
  Desk().SetSerialPath("/dev/quillon-no-such-port");
  EXPECT_FALSE(Desk().Open());
  EXPECT_EQ(ui.MainMessageIds(), std::vector<int>{WM_PORT_ERROR});
  EXPECT_TRUE(ui.Messages().empty()) << "the error text is not shown by the open";
}

TEST_F(DesktopSerialLink, PortHeldByAnotherProcessIsRefused) {
  // flock(1) holds the same advisory lock our open takes, from a process of its own.
  pid_t pid = 0;
  const std::string path = pty.SlavePath();
  const char* argv[] = {"flock", "--exclusive", path.c_str(), "sleep", "5", nullptr};
  ASSERT_EQ(posix_spawnp(&pid, "flock", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  std::this_thread::sleep_for(Ms(300));
  Desk().SetSerialPath(path);
  EXPECT_FALSE(Desk().Open());
  EXPECT_EQ(ui.MainMessageIds(), std::vector<int>{WM_PORT_ERROR});
  CSerialPort direct;
  try {
    direct.Open(path.c_str(), 115200, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
    ADD_FAILURE() << "a held port must not open";
  } catch (const CSerialException& e) {
    EXPECT_EQ(e.m_dwError, static_cast<std::uint32_t>(EBUSY));
    EXPECT_FALSE(e.ErrorMessage().empty());
  }
  EXPECT_FALSE(direct.IsOpen());
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

TEST_F(DesktopSerialLink, SecondOpenInTheSameProcessIsRefusedToo) {
  CSerialPort first;
  CSerialPort second;
  first.Open(pty.SlavePath().c_str(), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
  EXPECT_THROW(second.Open(pty.SlavePath().c_str(), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false),
               CSerialException);
  first.Close();
  EXPECT_NO_THROW(second.Open(pty.SlavePath().c_str(), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false));
}

TEST_F(DesktopSerialLink, CloseSendsClosedAndAllowsReopen) {
  Desk().SetSerialPath(pty.SlavePath());
  ASSERT_TRUE(Desk().Open());
  ui.Clear();
  EXPECT_TRUE(Desk().Close());
  EXPECT_EQ(ui.MainMessageIds(), std::vector<int>{WM_PORT_CLOSED});
  EXPECT_TRUE(Desk().Close()) << "closing a closed port is harmless";
  EXPECT_TRUE(Desk().Open());
}

// Whether the pty slave still carries the exclusive flag (TIOCEXCL), which a pty keeps after
// its last close while its master lives: then only root could open it again. A normal user
// cannot open it to ask, which answers the question too.
bool ExclusiveFlagSet(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY;
  int on = 0;
  const bool asked = ::ioctl(fd, TIOCGEXCL, &on) == 0;
  ::close(fd);
  return asked && on != 0;
}

// Whether a signal sent to the process is still pending there, from its status in /proc.
bool SignalPending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::uint64_t bit = std::uint64_t{1} << (signal - 1);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) {
      if (std::stoull(line.substr(line.find(':') + 1), nullptr, 16) & bit) return true;
    }
  }
  return false;
}

bool WaitUntilTaken(pid_t pid, int signal) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (SignalPending(pid, signal)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

pid_t SpawnCli(std::vector<std::string> args) {
  args.insert(args.begin(), QUILLON_CLI_PATH);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, QUILLON_CLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

TEST_F(DesktopSerialLink, PortIsOpenToEveryoneAgainHoweverItsUserLetGo) {
  const std::string image = ::testing::TempDir() + "/exclusive.bin";
  std::ofstream(image) << "firmware";
  // Polled without pause, so that a signal can land right after the flag is set: the moment
  // the program must already know the port is its to give back.
  const auto waitUntilHeld = [&](const std::string& path) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ExclusiveFlagSet(path) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    return ExclusiveFlagSet(path);
  };
  // A download waits for the printer's start request: nothing answers on a bare pty.
  const std::vector<std::string> waiting = {"download", "firmware", image};
  const struct {
    const char* how;
    std::function<void(const std::string& path)> letGo;
  } cases[] = {
      {"closed",
       [](const std::string& path) {
         CSerialPort port;
         port.Open(path.c_str(), 115200, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
         ASSERT_TRUE(ExclusiveFlagSet(path));
         port.Close();
       }},
      {"quillon-cli ended without closing it",
       [](const std::string& path) {
         const pid_t pid = SpawnCli({"--port", path, "send", "--text", "x"});
         ASSERT_GT(pid, 0);
         int status = 0;
         ::waitpid(pid, &status, 0);
         ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
       }},
      {"quillon-cli ended by SIGTERM",
       [&](const std::string& path) {
         std::vector<std::string> args{"--port", path};
         args.insert(args.end(), waiting.begin(), waiting.end());
         // A few times: the signal may land anywhere in the open that has just set the flag.
         for (int attempt = 0; attempt < 5; ++attempt) {
           const pid_t pid = SpawnCli(args);
           ASSERT_GT(pid, 0);
           ASSERT_TRUE(waitUntilHeld(path));
           ::kill(pid, SIGTERM);
           ::waitpid(pid, nullptr, 0);
           ASSERT_FALSE(ExclusiveFlagSet(path)) << "attempt " << attempt;
         }
       }},
      {"quillon-cli ended by a second Ctrl-C",
       [&](const std::string& path) {
         std::vector<std::string> args{"--port", path};
         args.insert(args.end(), waiting.begin(), waiting.end());
         // The first Ctrl-C may end the transfer before the second arrives (it is seen after
         // the current read): that run exits 1, and the next one tries again.
         bool endedBySecond = false;
         for (int attempt = 0; attempt < 10 && !endedBySecond; ++attempt) {
           const pid_t pid = SpawnCli(args);
           ASSERT_GT(pid, 0);
           ASSERT_TRUE(waitUntilHeld(path));
           ::kill(pid, SIGINT);  // asks the transfer to stop
           // The second only once the first was taken, or the two would count as one.
           ASSERT_TRUE(WaitUntilTaken(pid, SIGINT));
           ::kill(pid, SIGINT);  // ends the program
           int status = 0;
           ::waitpid(pid, &status, 0);
           endedBySecond = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
           ASSERT_TRUE(endedBySecond || (WIFEXITED(status) && WEXITSTATUS(status) == 1)) << "status " << status;
           ASSERT_FALSE(ExclusiveFlagSet(path));
         }
         EXPECT_TRUE(endedBySecond);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    PtyPair line;
    c.letGo(line.SlavePath());
    EXPECT_FALSE(ExclusiveFlagSet(line.SlavePath()));
    Desk().SetSerialPath(line.SlavePath());
    EXPECT_TRUE(Desk().Open());
    EXPECT_TRUE(Desk().Close());
  }
}

TEST_F(DesktopSerialLink, UnknownPortKindTouchesNothing) {
  Desk().Select(7);
  EXPECT_FALSE(Desk().Open());
  EXPECT_EQ(Desk().SerialPort(), nullptr);
  EXPECT_TRUE(ui.MainMessageIds().empty());
}

// Read time-outs as the desktop link sets them: 200 ms between bytes, 100 ms per byte + 100 ms in all.
class SerialReadTimeouts : public DesktopSerialLink {
 protected:
  void SetUp() override {
    DesktopSerialLink::SetUp();
    Desk().SetSerialPath(pty.SlavePath());
    ASSERT_TRUE(Desk().Open());
  }
  clock::ScopedScale scale{0.25};
};

TEST_F(SerialReadTimeouts, SilentPrinterEndsAtTheTotalTimeout) {
  char buffer[10];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Desk().Port()->Read(buffer, 10, 0), 0);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // 100 * 10 + 100 = 1100 ms, scaled by 0.25.
  EXPECT_GE(elapsed, Ms(270));
  EXPECT_LT(elapsed, Ms(1100));
}

TEST_F(SerialReadTimeouts, ShortReplyEndsAtTheIntervalAfterItsLastByte) {
  pty.WriteBytes("OK\r\n");
  char buffer[10] = {};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Desk().Port()->Read(buffer, 10, 0), 4);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(std::string(buffer, 4), "OK\r\n");
  // The 200 ms interval (scaled: 50 ms) ends it, long before the 275 ms total.
  EXPECT_GE(elapsed, Ms(45));
  EXPECT_LT(elapsed, Ms(260));
}

TEST_F(SerialReadTimeouts, FullReadReturnsAtOnce) {
  pty.WriteBytes("OK\r\n");
  char buffer[4];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Desk().Port()->Read(buffer, 4, 0), 4);
  EXPECT_LT(std::chrono::steady_clock::now() - start, Ms(45));
}

TEST(SerialPortAlone, ReadFailureShowsTheMessageAndCloses) {
  RecordingUi ui;
  auto pty = std::make_unique<PtyPair>();
  CSerialPort port;
  port.Open(pty->SlavePath().c_str(), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
  port.SetTimeouts({200, 100, 100, 100, 1000});
  pty.reset();  // the other end hangs up
  char buffer[4];
  EXPECT_EQ(port.Read(buffer, 4, 0), 0);
  EXPECT_FALSE(port.IsOpen());
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0], "CSerialPort::Read, Failed in call to ReadFile, Error:5\n");
}

TEST(SerialPortAlone, OperationsOnAClosedPortRaiseOrDoNothing) {
  CSerialPort port;
  EXPECT_NO_THROW(port.Close());
  EXPECT_FALSE(port.IsOpen());
  std::uint32_t errors = 0;
  EXPECT_THROW(port.ClearErrors(errors), CSerialException);
  EXPECT_THROW(port.Write("x", 1), CSerialException);
  char c;
  EXPECT_EQ(port.Read(&c, 1, 0), 0);
}

TEST(SerialPortAlone, OutOfRangeCodesKeepTheDevicesValues) {
  PtyPair pty;
  CSerialPort port;
  port.Open(pty.SlavePath().c_str(), 9600, PARITY_EVEN, 8, STOPBITS_TWO, FLOW_NONE, false);
  port.Open(pty.SlavePath().c_str(), 19200, static_cast<Parity>(9), 8, static_cast<StopBits>(7), FLOW_NONE, false);
  LineSettings s;
  port.GetLineSettings(s);
  EXPECT_EQ(s.BaudRate, 19200u);
  // A pty forces no parity whatever is asked, so only the stop bits can show what was kept.
  EXPECT_EQ(s.StopBits, STOPBITS_TWO);
}

// A pty sends at no pace at all: what is waited for is the line rate's wire time, counted
// from when the write began, on the clock that tests scale.
TEST(SerialPortAlone, WaitUntilSentTakesTheWireTimeAtTheLineRate) {
  struct Case {
    std::uint32_t baud;
    int bytes;
    int afterMs;  // how long after the write began it already is
    long long waitedMs;
  };
  const Case cases[] = {
      {4800, 1029, 0, 2144},    // a CRC block: 2.14375 s, rounded up to the manual clock's ms
      {1200, 1029, 0, 8575},    // 8.575 s
      {115200, 1029, 0, 90},    // 89.3 ms
      {4800, 1029, 3000, 0},    // already out
      {4800, 1029, 2000, 144},  // only what is left
      {4800, 0, 0, 0},
  };
  PtyPair pty;
  CSerialPort port;
  clock::ScopedManualTime manual;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baud << " baud, " << c.bytes << " bytes, " << c.afterMs << " ms later");
    port.Open(pty.SlavePath().c_str(), c.baud, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
    const auto began = clock::Now();
    clock::AdvanceMs(c.afterMs);
    const auto before = clock::Now();
    port.WaitUntilSent(began, c.bytes);
    EXPECT_EQ(std::chrono::duration_cast<Ms>(clock::Now() - before).count(), c.waitedMs);
  }
}

TEST(SerialPortAlone, ErrorMessageIsCutToTheBuffer) {
  const CSerialException e(ENOENT);
  char small[8];
  EXPECT_TRUE(e.GetErrorMessage(small, sizeof small));
  EXPECT_EQ(std::string(small), std::string("No such file or directory").substr(0, 7));
  unsigned help = 99;
  char big[128];
  EXPECT_TRUE(e.GetErrorMessage(big, sizeof big, &help));
  EXPECT_EQ(help, 0u);
}

}  // namespace
}  // namespace quillon
