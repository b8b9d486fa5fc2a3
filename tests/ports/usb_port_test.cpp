// The USB HID link over the in-memory HID bus: search, report framing, read rules, open flag.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "ports/hid/UsbPort.h"
#include "tests/support/FakeHid.h"
#include "tests/support/RecordingUi.h"

namespace quillon {
namespace {

using test::FakeHidBus;
using test::FakeHidDevice;
using test::RecordingUi;

constexpr std::uint16_t kVid = 0x0483;
constexpr std::uint16_t kPid = 0x5750;

// Loops because recv may hand over fewer bytes than asked for. On end of stream or an error it
// returns what it has, cut to that size, so a shortfall fails the caller's comparison instead of
// passing as zeros.
std::vector<std::uint8_t> ReadExactly(int fd, std::size_t n) {
  std::vector<std::uint8_t> out(n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, out.data() + got, n - got, 0);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  return out;
}

class UsbPortTest : public ::testing::Test {
 protected:
  // The ids must be known before OpenPort, since the search compares each device against them.
  // Tests that need other ids call SetWanted again before opening.
  void SetUp() override { port.SetWanted(std::string(), kVid, kPid); }

  void OpenPort() { port.Open(std::string("1"), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false); }

  clock::ScopedScale fast{0.02};
  // Must stay above port: the CUSBPort constructor already logs "CreateEvent: ", so the recorder
  // has to exist by then. Members are built in the order they are declared.
  RecordingUi ui;
  FakeHidBus bus;
  CUSBPort port;
};

TEST_F(UsbPortTest, SearchTakesTheFirstDeviceWithBothIdsAndLogsEachStep) {
  bus.Add(kVid, 0x1111);  // right vendor, wrong product
  FakeHidDevice& first = bus.Add(kVid, kPid);
  FakeHidDevice& second = bus.Add(kVid, kPid);
  // Drops the line logged when the port was constructed, leaving only the search to compare.
  ui.diagLog.Clear();

  OpenPort();

  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(port.DevicePathName(), first.Info().path);
  // A match ends up with three open handles, while the second device with the same ids is not even
  // opened to read its attributes.
  EXPECT_EQ(first.OpenHandles(), 3);
  EXPECT_EQ(second.OpensTotal(), 0);
  // A device is opened once to read its ids. Only a match goes on to a further open and the query
  // of its report lengths, and the device list is released at the end.
  const std::vector<std::string> expected = {"CreateFile: ",
                                             "HidD_GetAttributes: ",  // the non-matching device
                                             "CreateFile: ",
                                             "HidD_GetAttributes: ",
                                             "Device detected",
                                             "CreateFile: ",
                                             "HidD_GetPreparsedData: ",
                                             "HidP_GetCaps: ",
                                             "HidD_FreePreparsedData: ",
                                             "Device detected",
                                             "SetupDiDestroyDeviceInfoList"};
  EXPECT_EQ(ui.diagLog.Lines(), expected);
}

// The ids are 32 bits wide so that a row can hold a value that does not fit the 16 bits of a
// device's own ids.
struct IdCase {
  const char* name;
  std::uint32_t vid, pid;
  bool found;
};

class UsbIdMatchTest : public UsbPortTest, public ::testing::WithParamInterface<IdCase> {};

// 0x10000 + 0x0483 is 0x10483, whose low 16 bits equal the vendor id on the bus. Cutting the
// wanted value to 16 bits before comparing would make that row match, and it must not.
TEST_P(UsbIdMatchTest, WantedIdsAreComparedInFull) {
  bus.Add(kVid, kPid);
  port.SetWanted(std::string(), GetParam().vid, GetParam().pid);
  ui.diagLog.Clear();
  OpenPort();
  EXPECT_EQ(port.IsOpen(), GetParam().found);
  const auto lines = ui.diagLog.Lines();
  // Guards the index below, which is unsigned and would wrap around on a shorter log.
  ASSERT_GE(lines.size(), 2u);
  // The verdict is the line before last, because the release of the device list is logged after it
  // whether or not a device was found.
  EXPECT_EQ(lines[lines.size() - 2], GetParam().found ? "Device detected" : "Device not detected");
}

INSTANTIATE_TEST_SUITE_P(Ids, UsbIdMatchTest,
                         ::testing::Values(IdCase{"Configured", kVid, kPid, true}, IdCase{"NoIniZeros", 0, 0, false},
                                           IdCase{"VidAbove16Bits", 0x10000u + kVid, kPid, false},
                                           IdCase{"PidAbove16Bits", kVid, 0x10000u + kPid, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbPortTest, NoDeviceLeavesThePortClosed) {
  OpenPort();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(ui.diagLog.Lines().back(), "SetupDiDestroyDeviceInfoList");
}

TEST_F(UsbPortTest, AnUnopenableMatchIsSkippedForTheNextOne) {
  FakeHidDevice& locked = bus.Add(kVid, kPid);
  // The ids of this device match, so only the refused open can make the search move on to the next
  // one.
  locked.refuseOpen = true;
  FakeHidDevice& usable = bus.Add(kVid, kPid);
  OpenPort();
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(port.DevicePathName(), usable.Info().path);
}

TEST_F(UsbPortTest, RepeatedOpenReplacesTheHandlesInsteadOfPilingThemUp) {
  FakeHidDevice& printer = bus.Add(kVid, kPid);
  OpenPort();
  port.Close();  // the Close button: nothing changes
  EXPECT_TRUE(port.IsOpen());
  OpenPort();
  EXPECT_TRUE(port.IsOpen());
  // Each of the two opens takes three handles, six in total. Three remain, so the second open must
  // have closed the first set.
  EXPECT_EQ(printer.OpensTotal(), 6);
  EXPECT_EQ(printer.OpenHandles(), 3);
}

// The result is the number of data bytes given, not the padded size: 65 bytes travel as two full
// reports, yet Write returns 65.
struct SplitCase {
  int length;
  std::size_t reports;
  int result;
};

class UsbWriteSplitTest : public UsbPortTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(UsbWriteSplitTest, DataTravelsIn64ByteReportsPaddedWithZeros) {
  FakeHidDevice& printer = bus.Add(kVid, kPid);
  OpenPort();
  std::vector<std::uint8_t> data(static_cast<std::size_t>(GetParam().length));
  // Setting the top bit keeps data bytes from being zero, so they cannot be mistaken for padding.
  // The values repeat after 100 bytes, not 64, so consecutive reports differ and a wrong order is
  // noticed.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x80 | (i % 100));

  EXPECT_EQ(port.Write(data.data(), GetParam().length), GetParam().result);

  const auto reports = printer.Reports();
  ASSERT_EQ(reports.size(), GetParam().reports);
  // For 133 bytes this is 3 * 64 = 192 bytes: two full reports, then 5 data bytes followed by 59
  // zeros. Length 0 gives an empty wire and no report.
  std::vector<std::uint8_t> expectedWire(GetParam().reports * 64, 0);
  std::copy(data.begin(), data.end(), expectedWire.begin());
  std::vector<std::uint8_t> wire;
  for (const auto& r : reports) {
    ASSERT_EQ(r.size(), 65u);
    EXPECT_EQ(r[0], 0) << "report ID";
    // The leading report ID is left out, since it is not part of the data. The printer's end, read
    // below, receives the 64 data bytes without it.
    wire.insert(wire.end(), r.begin() + 1, r.end());
  }
  EXPECT_EQ(wire, expectedWire);
  EXPECT_EQ(ReadExactly(printer.PrinterFd(), expectedWire.size()), expectedWire);
}

INSTANTIATE_TEST_SUITE_P(Lengths, UsbWriteSplitTest,
                         ::testing::Values(SplitCase{64, 1, 64}, SplitCase{65, 2, 65}, SplitCase{133, 3, 133},
                                           SplitCase{0, 0, 0}),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param.length); });

TEST_F(UsbPortTest, WriteLogsEachReport) {
  bus.Add(kVid, kPid);
  OpenPort();
  ui.diagLog.Clear();
  ASSERT_EQ(port.Write("+TEST\r\n", 7), 7);
  // The log counts the whole report, 64 data bytes plus the ID, although only 7 bytes were given
  // and 7 is returned.
  const std::vector<std::string> expected = {"WriteFile: ", "An Output report was written to the device.",
                                             "Bytes Written: 65"};
  EXPECT_EQ(ui.diagLog.Lines(), expected);
}

TEST_F(UsbPortTest, FailedReportWriteClosesThePortAndReturnsZero) {
  FakeHidDevice& printer = bus.Add(kVid, kPid);
  OpenPort();
  printer.failWrites = true;
  ui.diagLog.Clear();
  // A failed report gives 0 and clears the open flag, so a caller has to open the port again
  // before going on.
  EXPECT_EQ(port.Write("+TEST\r\n", 7), 0);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(ui.diagLog.Lines(), (std::vector<std::string>{"WriteFile: ", "Can't write to device"}));
}

TEST_F(UsbPortTest, WriteBeforeAnyMatchSendsNothing) {
  // The port has been constructed but has not searched. Write must then return 0 without even
  // logging an attempt.
  EXPECT_EQ(ui.diagLog.Lines(), std::vector<std::string>{"CreateEvent: "});
  ui.diagLog.Clear();
  EXPECT_EQ(port.Write("+TEST\r\n", 7), 0);
  EXPECT_TRUE(ui.diagLog.Lines().empty());
}

TEST_F(UsbPortTest, ReadDeliversTheReportAsTextUpToTheFirstZero) {
  FakeHidDevice& printer = bus.Add(kVid, kPid);
  OpenPort();
  const char reply[] = "OK\0after";  // bytes past the zero are never delivered
  // sizeof counts the closing terminator, so one is taken off: 8 bytes go out, including the zero
  // in the middle.
  ASSERT_EQ(::send(printer.PrinterFd(), reply, sizeof reply - 1, 0), ssize_t(sizeof reply - 1));
  char big[1024];
  std::memset(big, 'x', sizeof big);
  ui.diagLog.Clear();
  EXPECT_EQ(port.Read(big, 1024, 0), 2);
  // The x filling shows exactly what Read touched: two characters, a terminator at index 2, and
  // nothing from index 3 on. The explicit length 4 is needed because the text contains a zero.
  EXPECT_EQ(std::string(big, 4), std::string("OK\0x", 4));
  EXPECT_EQ(ui.diagLog.Lines(),
            (std::vector<std::string>{"ReadFile: ", "WaitForSingleObject: ", "Received Input report,"}));

  ASSERT_EQ(::send(printer.PrinterFd(), "OK", 2, 0), 2);
  char small[2] = {'x', 'x'};
  // With room for a single byte, the count is 1 and the terminator is dropped, so a caller that
  // fills its buffer completely must rely on the count.
  EXPECT_EQ(port.Read(small, 1, 0), 1);
  EXPECT_EQ(small[0], 'O');
  EXPECT_EQ(small[1], 'x') << "no terminator past the size asked for";
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(UsbPortTest, ReadOfAFullReportStopsAt64Bytes) {
  FakeHidDevice& printer = bus.Add(kVid, kPid);
  OpenPort();
  const std::string full(64, 'A');
  ASSERT_EQ(::send(printer.PrinterFd(), (full + "BBBB").data(), 68, 0), 68);
  char buffer[128];
  // The buffer has room for 128 bytes, but one Read takes one report at most. The terminator lands
  // at index 64, which is why the buffer can be compared as a string on the next line.
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), 64);
  EXPECT_EQ(std::string(buffer), full);
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), 4) << "the rest comes in the next report";
}

TEST_F(UsbPortTest, SilentPrinterTimesOutClosingThePortButKeepingTheHandles) {
  FakeHidDevice& printer = bus.Add(kVid, kPid);
  OpenPort();
  ui.diagLog.Clear();
  char buffer[16];
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), 0);
  EXPECT_FALSE(port.IsOpen());
  // A timeout clears only the open flag. The three handles stay until a later open replaces them.
  EXPECT_EQ(printer.OpenHandles(), 3);
  EXPECT_EQ(ui.diagLog.Lines(),
            (std::vector<std::string>{"ReadFile: ", "WaitForSingleObject: ", "Can't read from device"}));

  // The handles still work: a later search finds the printer again and talks to it.
  OpenPort();
  ASSERT_TRUE(port.IsOpen());
  ASSERT_EQ(::send(printer.PrinterFd(), "OK", 2, 0), 2);
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), 2);
}

// Ending the printer's sending side makes the read itself fail instead of running out of time. The
// caller sees the same outcome as on a timeout: 0, a closed port and the same last log line.
TEST_F(UsbPortTest, ReadFailureAlsoClosesThePort) {
  FakeHidDevice& printer = bus.Add(kVid, kPid);
  OpenPort();
  ::shutdown(printer.PrinterFd(), SHUT_WR);  // the device went away mid-read
  char buffer[16];
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), 0);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(ui.diagLog.Lines().back(), "Can't read from device");
}

TEST_F(UsbPortTest, ReportsOfAnotherDeclaredLengthCarryThatManyDataBytes) {
  // A declared length of 9 includes the report ID, leaving 8 data bytes. Ten bytes therefore need
  // two reports, the second with 2 data bytes and 6 zeros.
  FakeHidDevice& printer = bus.Add(kVid, kPid, HidCaps{9, 9, false});
  OpenPort();
  EXPECT_EQ(port.Write("0123456789", 10), 10);
  const auto reports = printer.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], (std::vector<std::uint8_t>{0, '0', '1', '2', '3', '4', '5', '6', '7'}));
  EXPECT_EQ(reports[1], (std::vector<std::uint8_t>{0, '8', '9', 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace quillon
