// The serial link on a COM port, under wine against pseudo-terminals: run_wine_tests.sh maps
// two COM ports to two ptys joined like a null-modem cable, so what one port writes the other
// reads, and a third to a pty nobody reads. The read and write time-outs are the driver's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ports/LinkOpenFailure.h"
#include "ports/serial/ComPortList.h"
#include "ports/serial/SerialLink.h"
#include "tests/support/RecordingUi.h"
// windows.h, without the macros that would take our parity codes' names.
#include "ports/serial/SerialLineWin32.h"

namespace quillon {
namespace {

using test::RecordingUi;
using Ms = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

Ms Since(SteadyClock::time_point start) { return std::chrono::duration_cast<Ms>(SteadyClock::now() - start); }

class ComPair : public ::testing::Test {
 protected:
  void SetUp() override {
    if (printerSide_.empty() || hostSide_.empty())
      GTEST_SKIP() << "needs QUILLON_TEST_COM_A/B: two COM ports joined like a null-modem cable";
  }

  // The printer's end: a port opened as the link opens its own.
  void OpenPrinterSide() { ASSERT_TRUE(OpenSerialLine(printer_, printerSide_, 115200, ui)); }
  void PrinterSends(const std::string& bytes) {
    ASSERT_EQ(printer_.Write(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
  }

  const std::string hostSide_ = Env("QUILLON_TEST_COM_A");
  const std::string printerSide_ = Env("QUILLON_TEST_COM_B");
  RecordingUi ui;
  CSerialPort printer_;
};

TEST_F(ComPair, LinkOpensAtTheRateWithEightNoneOneAndReportsOpened) {
  SerialLink link(hostSide_, 9600, ui);
  ASSERT_TRUE(link.Open());
  EXPECT_EQ(ui.MainMessageIds(), std::vector<int>{WM_PORT_OPENED});
  LineSettings s;
  link.SerialPort().GetLineSettings(s);
  EXPECT_EQ(s.BaudRate, 9600u);
  EXPECT_EQ(s.ByteSize, 8);
  EXPECT_EQ(s.Parity, PARITY_NONE);
  EXPECT_EQ(s.StopBits, STOPBITS_ONE);
  EXPECT_FALSE(s.OutxCtsFlow || s.OutX || s.InX);
}

TEST_F(ComPair, PortNamesAsUsersTypeThem) {
  std::string lower = hostSide_;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // As typed, pasted from Device Manager or from an old script: COM7:, " COM7", 7.
  const std::string number = hostSide_.substr(3);
  for (const std::string& name :
       {hostSide_, lower, "\\\\.\\" + hostSide_, hostSide_ + ":", " " + hostSide_, "\t" + lower + ": ", number}) {
    SCOPED_TRACE(name);
    CSerialPort port;
    EXPECT_NO_THROW(port.Open(name, 115200, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false));
    EXPECT_TRUE(port.IsOpen());
  }
}

TEST_F(ComPair, SilentPrinterEndsTheReadAtTheTotalTimeout) {
  SerialLink link(hostSide_, 115200, ui);
  ASSERT_TRUE(link.Open());
  char buffer[10];
  const auto start = SteadyClock::now();
  EXPECT_EQ(link.Port()->Read(buffer, 10, 0), 0);
  // 100 ms a byte + 100 ms: 1100 ms.
  EXPECT_GE(Since(start), Ms(1000));
  EXPECT_LT(Since(start), Ms(2500));
}

TEST_F(ComPair, ShortReplyEndsTheReadAtTheIntervalAfterItsLastByte) {
  SerialLink link(hostSide_, 115200, ui);
  ASSERT_TRUE(link.Open());
  OpenPrinterSide();
  PrinterSends("OK\r\n");
  char buffer[10] = {};
  const auto start = SteadyClock::now();
  ASSERT_EQ(link.Port()->Read(buffer, 10, 0), 4);
  EXPECT_EQ(std::string(buffer, 4), "OK\r\n");
  // The 200 ms interval ends it, well before the 1100 ms in all.
  EXPECT_GE(Since(start), Ms(150));
  EXPECT_LT(Since(start), Ms(900));
}

TEST_F(ComPair, FullReadReturnsAsSoonAsTheBytesAreThere) {
  SerialLink link(hostSide_, 115200, ui);
  ASSERT_TRUE(link.Open());
  OpenPrinterSide();
  PrinterSends("OK\r\n");
  std::this_thread::sleep_for(Ms(100));
  char buffer[4];
  const auto start = SteadyClock::now();
  EXPECT_EQ(link.Port()->Read(buffer, 4, 0), 4);
  EXPECT_LT(Since(start), Ms(150));
}

TEST_F(ComPair, WriteThatCannotGoThroughEndsAtTheWriteTimeout) {
  const std::string stalled = Env("QUILLON_TEST_COM_STALLED");
  if (stalled.empty()) GTEST_SKIP() << "needs QUILLON_TEST_COM_STALLED: a COM port nobody reads";
  SerialLink link(stalled, 115200, ui);
  ASSERT_TRUE(link.Open());
  // Once the pty's buffer is full the write waits. The constant alone bounds it here: the
  // link's 100 ms a byte would make the wait for a buffer-filling write hours long.
  link.SerialPort().SetTimeouts({kSerialReadInterval, kSerialReadMultiplier, kSerialReadConstant, 0, 500});
  const std::vector<char> block(8 << 20, 'x');
  const auto start = SteadyClock::now();
  const int written = link.Port()->Write(block.data(), static_cast<int>(block.size()));
  EXPECT_LT(written, static_cast<int>(block.size()));
  EXPECT_GE(Since(start), Ms(400));
  EXPECT_LT(Since(start), Ms(5000));
}

TEST_F(ComPair, WaitingBytesAreCountedAndPurged) {
  SerialLink link(hostSide_, 115200, ui);
  ASSERT_TRUE(link.Open());
  OpenPrinterSide();
  PrinterSends("12345");
  std::this_thread::sleep_for(Ms(200));
  CommStatus status;
  link.Port()->GetCommStatus(status);
  EXPECT_EQ(status.cbInQue, 5u);
  link.Port()->PurgeReceive();
  link.Port()->GetCommStatus(status);
  EXPECT_EQ(status.cbInQue, 0u);
  char buffer[5];
  EXPECT_EQ(link.Port()->Read(buffer, 5, 0), 0);
}

// Wine leaves COM ports shareable: the refusal is Windows' own.
bool UnderWine() { return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

TEST_F(ComPair, PortInUseIsRefusedAndStaysClosed) {
  if (UnderWine()) GTEST_SKIP() << "wine does not refuse a second open of a COM port";
  CSerialPort first;
  CSerialPort second;
  first.Open(hostSide_, 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
  try {
    second.Open(hostSide_, 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
    ADD_FAILURE() << "a port in use must not open twice";
  } catch (const CSerialException& e) {
    EXPECT_NE(e.m_dwError, 0u);
    EXPECT_FALSE(e.ErrorMessage().empty());
  }
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  EXPECT_NO_THROW(second.Open(hostSide_, 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false));
}

TEST_F(ComPair, MissingPortReportsErrorWithTheSystemsReason) {
  SerialLink link("COM42", 115200, ui);
  EXPECT_FALSE(link.Open());
  EXPECT_EQ(ui.MainMessageIds(), std::vector<int>{WM_PORT_ERROR});
  EXPECT_TRUE(ui.Messages().empty()) << "the open shows no text itself";
  const std::string why = LinkOpenFailure(link);
  EXPECT_EQ(why.rfind("Open Serial Port Failed! COM42: ", 0), 0u) << why;
  EXPECT_GT(why.size(), std::string("Open Serial Port Failed! COM42: ").size()) << why;
}

TEST_F(ComPair, OutOfRangeCodesKeepTheDevicesValues) {
  CSerialPort port;
  port.Open(hostSide_, 9600, PARITY_NONE, 8, STOPBITS_TWO, FLOW_NONE, false);
  port.Open(hostSide_, 19200, static_cast<Parity>(9), 8, static_cast<StopBits>(7), FLOW_NONE, false);
  LineSettings s;
  port.GetLineSettings(s);
  EXPECT_EQ(s.BaudRate, 19200u);
  EXPECT_EQ(s.StopBits, STOPBITS_TWO);
}

TEST_F(ComPair, SoftwareFlowControlReachesTheDriver) {
  CSerialPort port;
  port.Open(hostSide_, 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_XON_XOFF, false);
  LineSettings s;
  port.GetLineSettings(s);
  EXPECT_TRUE(s.OutX);
  EXPECT_TRUE(s.InX);
  port.Open(hostSide_, 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
  port.GetLineSettings(s);
  EXPECT_FALSE(s.OutX || s.InX);
}

TEST_F(ComPair, PortListNamesTheMappedPorts) {
  std::vector<ComPortInfo> ports;
  ASSERT_TRUE(EnumerateComPorts(ports));
  for (const std::string& name : {hostSide_, printerSide_}) {
    const auto it = std::find_if(ports.begin(), ports.end(), [&](const ComPortInfo& p) { return p.path == name; });
    ASSERT_NE(it, ports.end()) << name;
    EXPECT_FALSE(it->description.empty());
  }
}

}  // namespace
}  // namespace quillon
