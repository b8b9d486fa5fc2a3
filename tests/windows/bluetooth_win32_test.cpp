// The Bluetooth port over Winsock: through the stack seam, with a loopback TCP connection
// standing in for the RFCOMM stream (no radio runs under wine), so the socket's time-outs,
// hang-ups and errors are Winsock's own. And the Windows stack itself, which finds no radio here.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/Clock.h"
#include "ports/PortTexts.h"
#include "ports/bluetooth/BthPort.h"
#include "tests/support/RecordingUi.h"

namespace quillon {
namespace {

// Before windows.h, which makes PARITY_NONE a macro of its own. Bluetooth ignores the values.
void OpenBluetooth(CBTHPort& port) { port.Open(std::string(), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false); }

}  // namespace
}  // namespace quillon

// After our headers: windows.h defines macros with some of our names.
#include <winsock2.h>

#include <windows.h>

#include <bthdef.h>

#include "ports/bluetooth/BtGuidWin32.h"

namespace quillon {
namespace {

using test::RecordingUi;
using Ms = std::chrono::milliseconds;

// A Bluetooth address is 48 bits, held in the low bits of a 64-bit integer. Only KnownDevices
// hands it out; the stack's other methods ignore the address they are given.
constexpr std::uint64_t kPrinter = 0x001B350ABCDEull;

// One printer, paired with whatever PIN, whose connection is a loopback TCP pair.
class LoopbackStack : public IBluetoothStack {
 public:
  // Winsock must be started before Connect makes a socket, and the stack must be in place before a
  // port opens.
  LoopbackStack() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    SetBluetoothStack(this);
  }
  ~LoopbackStack() override {
    // Unhooked first, so that nothing can reach this object through the global pointer while it is
    // torn down.
    SetBluetoothStack(nullptr);
    // Only the printer's end is closed here; the host's end was handed out through Connect.
    if (printerEnd != INVALID_SOCKET) ::closesocket(printerEnd);
    ::WSACleanup();
  }

  std::vector<std::string> FindRadios() override { return {"radio"}; }
  std::optional<std::vector<RemoteDev>> KnownDevices() override {
    return std::vector<RemoteDev>{{"KELVANE", kPrinter}};
  }
  // An inquiry finds the same single printer as the list of known devices, whatever radio, flags
  // or duration are asked for.
  std::optional<std::vector<RemoteDev>> InquireDevices(const std::string&, const BtSearchFlags&, int) override {
    return KnownDevices();
  }
  bool GetDeviceInfo(const std::string&, std::uint64_t) override { return true; }
  BtAuthResult Authenticate(const std::string&, std::uint64_t, const std::string& pin) override {
    // Kept so that a test can check which PIN the port offered; pairing succeeds with any.
    pinOffered = pin;
    return BtAuthResult::Paired;
  }
  BtRadioMode GetRadioMode(const std::string&) override { return {false, false}; }
  void SetRadioMode(const std::string&, const BtRadioMode&) override {}
  BtServiceResult EnableSerialService(std::uint64_t) override { return BtServiceResult::Enabled; }
  std::optional<std::vector<std::string>> InstalledServices(std::uint64_t, std::size_t) override {
    return std::vector<std::string>{kSerialPortServiceClass};
  }

  // Builds both ends of the stream in one call: the host's end goes to the caller, the printer's
  // end stays in printerEnd for the test to play the device. Returns 0, or Winsock's error code.
  int Connect(std::uint64_t, const std::string&, BtSocket* out) override {
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // The port number is still zero, so bind picks a free one, and getsockname writes it back into
    // address for the connect below.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return ::WSAGetLastError();
    SOCKET host = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The listener's backlog completes this connection before accept is called, so one thread can
    // do both in turn.
    if (::connect(host, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return ::WSAGetLastError();
    printerEnd = ::accept(listener, nullptr, nullptr);
    ::closesocket(listener);
    *out = static_cast<BtSocket>(host);
    return 0;
  }

  std::string pinOffered;
  SOCKET printerEnd = INVALID_SOCKET;
};

class BtOverWinsock : public ::testing::Test {
 protected:
  // The PIN is set before opening, because pairing happens on the way. Messages from opening are
  // cleared, so tests see only what follows.
  void SetUp() override {
    port.SetPairPin("9753");
    OpenBluetooth(port);
    ASSERT_TRUE(port.IsOpen());
    ui.Clear();
  }

  // Members are destroyed in reverse order: the port goes while the stack, Winsock and the message
  // recorder still exist.
  RecordingUi ui;
  LoopbackStack stack;
  CBTHPort port;
};

TEST_F(BtOverWinsock, PairsWithTheLinksPinAndCarriesBytesBothWays) {
  EXPECT_EQ(stack.pinOffered, "9753");
  ASSERT_EQ(port.Write("+TEST\r\n", 7), 7);
  char got[16] = {};
  ASSERT_EQ(::recv(stack.printerEnd, got, sizeof got, 0), 7);
  EXPECT_EQ(std::string(got, 7), "+TEST\r\n");
  ASSERT_EQ(::send(stack.printerEnd, "OK\r\n", 4, 0), 4);
  char reply[16] = {};
  // Room for 16 bytes, but 4 have come: the read returns those and does not wait for a full
  // buffer.
  EXPECT_EQ(port.Read(reply, sizeof reply, 0), 4);
  EXPECT_EQ(std::string(reply, 4), "OK\r\n");
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(BtOverWinsock, SilentPrinterClosesTheLinkAtTheReceiveTimeout) {
  port.Close();
  ui.Clear();
  // Set before reopening, so that a time-out chosen while opening is shortened as well.
  clock::ScopedScale scale(0.1);  // 5000 ms becomes 500
  OpenBluetooth(port);
  ASSERT_TRUE(port.IsOpen());
  ui.Clear();
  char buffer[8];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), 0);
  // The bound is below the scaled 500 ms to allow for coarse timers, yet a read that returned at
  // once would fail it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, Ms(400));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(ui.MainMessageIds(), std::vector<int>{WM_PORT_CLOSED});
}

TEST_F(BtOverWinsock, PrinterHangingUpClosesTheLink) {
  ::closesocket(stack.printerEnd);
  // Marks the socket as closed, so the stack's destructor does not close the handle again.
  stack.printerEnd = INVALID_SOCKET;
  char buffer[8];
  // The read that notices the hang-up returns 0 and closes the port; later calls return -1.
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), 0);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(ui.MainMessageIds(), std::vector<int>{WM_PORT_CLOSED});
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), -1) << "not connected any more";
  EXPECT_EQ(port.Write("x", 1), -1);
}

TEST_F(BtOverWinsock, EmptyReadsAndWritesTouchNothing) {
  char buffer[1];
  EXPECT_EQ(port.Read(buffer, 0, 0), 0);
  EXPECT_EQ(port.Write(buffer, 0), 0);
  // A null buffer with a length is refused with -1, but the link stays open, unlike after a
  // time-out.
  EXPECT_EQ(port.Read(nullptr, 4, 0), -1);
  EXPECT_TRUE(port.IsOpen());
}

// No LoopbackStack is made here, so the port uses the system's own stack.
TEST(WindowsBluetoothStack, NoRadioIsSaidAndNothingOpens) {
  RecordingUi ui;
  CBTHPort port;
  EXPECT_EQ(port.DiscoverAndSelect(), 0);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{texts::kNoRadio});
  EXPECT_FALSE(port.IsOpen());
}

TEST(ServiceClassText, SerialPortServiceIsTheSystemsGuid) {
  const std::optional<GUID> guid = GuidFromText(kSerialPortServiceClass);
  ASSERT_TRUE(guid.has_value());
  EXPECT_TRUE(IsEqualGUID(*guid, SerialPortServiceClass_UUID));
  EXPECT_EQ(GuidText(*guid), kSerialPortServiceClass);
  // In turn: empty, one digit short, a plus where a hyphen belongs, and a g among the hex digits.
  for (const char* bad : {"", "00001101-0000-1000-8000-00805f9b34f", "00001101+0000-1000-8000-00805f9b34fb",
                          "0000110g-0000-1000-8000-00805f9b34fb"})
    EXPECT_FALSE(GuidFromText(bad).has_value()) << bad;
}

}  // namespace
}  // namespace quillon
