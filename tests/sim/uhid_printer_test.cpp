// The printer on uhid, driven through a socket that keeps event boundaries as /dev/uhid does.
#include "sim/UhidPrinter.h"

#include <gtest/gtest.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "ports/hid/HidReportDescriptor.h"
#include "sim/ProgramArgs.h"

namespace quillon::sim {
namespace {

constexpr int kWaitMs = 3000;

// The kernel's side of /dev/uhid.
class Kernel {
 public:
  Kernel() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
    kernel_ = fds[0];
    device_ = fds[1];
  }
  ~Kernel() { Close(); }
  // As when the node is closed under the device.
  void Close() {
    if (kernel_ >= 0) ::close(kernel_);
    kernel_ = -1;
  }
  // Handed to the printer, which closes it.
  int DeviceFd() const { return device_; }

  // The next event the device sent, or nothing within timeoutMs.
  std::unique_ptr<uhid_event> Next(int timeoutMs = kWaitMs) {
    pollfd p{kernel_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return nullptr;
    auto ev = std::make_unique<uhid_event>();
    std::memset(ev.get(), 0, sizeof *ev);
    if (::recv(kernel_, ev.get(), sizeof *ev, 0) <= 0) return nullptr;
    return ev;
  }

  void Send(const uhid_event& ev) { ASSERT_GT(::send(kernel_, &ev, sizeof ev, 0), 0); }

  // What a host's write of one 65-byte report to the hidraw node turns into.
  void Output(const std::string& data) {
    auto ev = std::make_unique<uhid_event>();
    std::memset(ev.get(), 0, sizeof *ev);
    ev->type = UHID_OUTPUT;
    ev->u.output.size = 65;
    ev->u.output.rtype = UHID_OUTPUT_REPORT;
    std::memcpy(ev->u.output.data + 1, data.data(), std::min<std::size_t>(data.size(), 64));
    Send(*ev);
  }

  // The text of the next input report (up to its first zero), after any other events.
  std::optional<std::string> Input() {
    for (auto ev = Next(); ev; ev = Next()) {
      if (ev->type != UHID_INPUT2) continue;
      EXPECT_EQ(ev->u.input2.size, 64);
      const char* data = reinterpret_cast<const char*>(ev->u.input2.data);
      return std::string(data, ::strnlen(data, ev->u.input2.size));
    }
    return std::nullopt;
  }

  // Whether a UHID_DESTROY comes before the wait ends.
  bool Destroyed(int timeoutMs = kWaitMs) {
    for (auto ev = Next(timeoutMs); ev; ev = Next(timeoutMs))
      if (ev->type == UHID_DESTROY) return true;
    return false;
  }

 private:
  int kernel_ = -1;
  int device_ = -1;
};

Options Usb(const char* fault = nullptr) {
  Options o;
  o.hid = true;
  o.vendorId = 0x1A2B;
  o.productId = 0x0203;
  if (fault) {
    EXPECT_TRUE(ParseFault(fault, o.faults)) << fault;
  }
  return o;
}

TEST(UhidPrinter, DeclaresTheIdsAndTheReportsTheUsbLinkExpects) {
  Kernel kernel;
  UhidPrinter printer(kernel.DeviceFd(), Usb());
  const auto ev = kernel.Next();
  ASSERT_TRUE(ev);
  ASSERT_EQ(ev->type, UHID_CREATE2);
  const auto& c = ev->u.create2;
  EXPECT_EQ(c.vendor, 0x1A2Bu);
  EXPECT_EQ(c.product, 0x0203u);
  EXPECT_EQ(c.bus, 0x03) << "USB, so that hidapi lists it";
  const std::vector<std::uint8_t> rd(c.rd_data, c.rd_data + c.rd_size);
  const std::optional<HidCaps> caps = ParseReportLengths(rd);
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->inputReportLength, 65u);
  EXPECT_EQ(caps->outputReportLength, 65u);
  EXPECT_FALSE(caps->numberedReports);
}

TEST(UhidPrinter, AnswersOutputReportsWithInputReports) {
  Kernel kernel;
  UhidPrinter printer(kernel.DeviceFd(), Usb());
  kernel.Output("+RNAME BLUETOOTH:Till 2\r\n");
  EXPECT_EQ(kernel.Input(), "OK\r\n");
  kernel.Output("+CHANGE BLUETOOTH PIN:4321\r\n");
  EXPECT_EQ(kernel.Input(), "OK\r\n");
  // A setting in the last bytes of a full report: each of its 64 data bytes counts, and the
  // report-ID byte before them does not.
  kernel.Output(std::string(61, '\0') + "\x1f\x4c\x05");
  ASSERT_TRUE(printer.Printer().WaitFor([](const PrinterState& s) { return s.language == 5; }, kWaitMs));
  const PrinterState s = printer.Printer().State();
  EXPECT_EQ(s.device_name, "Till 2");
  EXPECT_EQ(s.pin, "4321");
  EXPECT_EQ(s.console.size(),
            3 * 64 - std::strlen("+RNAME BLUETOOTH:Till 2\r\n+CHANGE BLUETOOTH PIN:4321\r\n\x1f\x4c\x05"));
}

TEST(UhidPrinter, RefusesReportRequestsAtOnceSoTheKernelDoesNotWait) {
  struct Case {
    std::uint32_t request, reply;
  };
  for (const Case c : {Case{UHID_GET_REPORT, UHID_GET_REPORT_REPLY}, Case{UHID_SET_REPORT, UHID_SET_REPORT_REPLY}}) {
    SCOPED_TRACE(c.request);
    Kernel kernel;
    UhidPrinter printer(kernel.DeviceFd(), Usb());
    auto ev = std::make_unique<uhid_event>();
    std::memset(ev.get(), 0, sizeof *ev);
    ev->type = c.request;
    ev->u.get_report.id = 77;  // the same place in both requests
    kernel.Send(*ev);
    std::unique_ptr<uhid_event> reply;
    while ((reply = kernel.Next()) && reply->type == UHID_CREATE2) {
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, c.reply);
    // The id and the error sit at the same place in both replies.
    EXPECT_EQ(reply->u.set_report_reply.id, 77u);
    EXPECT_NE(reply->u.set_report_reply.err, 0);
  }
}

TEST(UhidPrinter, GoesAwayWhenClosed) {
  Kernel kernel;
  { UhidPrinter printer(kernel.DeviceFd(), Usb()); }
  EXPECT_TRUE(kernel.Destroyed());
}

TEST(UhidPrinter, UnplugFaultPullsTheCableAfterThatManyBytes) {
  Kernel kernel;
  // Past the first report's 64 bytes, within the second's.
  UhidPrinter printer(kernel.DeviceFd(), Usb("unplug:70"));
  kernel.Output("+TIME:2015-03-05,07:04:09\r\n");
  EXPECT_EQ(kernel.Input(), "OK\r\n") << "still there after 64 bytes";
  EXPECT_FALSE(printer.IsGone());
  kernel.Output("+SELFTEST\r\n");
  EXPECT_TRUE(kernel.Destroyed());
  EXPECT_TRUE(printer.IsGone());
  // Only 6 of the second report's bytes got in: no whole command line.
  EXPECT_EQ(printer.Printer().State().commands.size(), 1u);
}

TEST(UhidPrinter, HangUpFaultTakesTheDeviceAway) {
  Kernel kernel;
  UhidPrinter printer(kernel.DeviceFd(), Usb("hangup"));
  kernel.Output("+SELFTEST\r\n");
  EXPECT_TRUE(kernel.Destroyed());
}

TEST(UhidPrinter, IsGoneWhenItsNodeIsClosedUnderIt) {
  Kernel kernel;
  UhidPrinter printer(kernel.DeviceFd(), Usb());
  ASSERT_TRUE(kernel.Next());  // created
  kernel.Close();
  for (int waited = 0; !printer.IsGone() && waited < kWaitMs; waited += 10) ::usleep(10 * 1000);
  EXPECT_TRUE(printer.IsGone());
}

TEST(UhidPrinter, SaysWhyWithoutAUhidNode) {
  Options o = Usb();
  o.uhidPath = "/nonexistent/uhid";
  try {
    UhidPrinter printer(o);
    FAIL() << "made a device without a node";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/uhid"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("uhid module"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace quillon::sim
