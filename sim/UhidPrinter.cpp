#include "sim/UhidPrinter.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "sim/OwnedFd.h"

namespace quillon::sim {

std::vector<std::uint8_t> PrinterReportDescriptor() {
  return {
      0x06, 0x00, 0xFF,  // usage page: vendor defined
      0x09, 0x01,        // usage 1
      0xA1, 0x01,        // collection: application
      0x15, 0x00,        //   logical minimum 0
      0x26, 0xFF, 0x00,  //   logical maximum 255
      0x75, 0x08,        //   report size 8 bits
      0x95, 0x40,        //   report count 64
      0x09, 0x01,        //   usage 1
      0x81, 0x02,        //   input: data, variable, absolute
      0x95, 0x40,        //   report count 64
      0x09, 0x01,        //   usage 1
      0x91, 0x02,        //   output: data, variable, absolute
      0xC0,              // end collection
  };
}

namespace {

constexpr std::size_t kReportData = 64;
constexpr std::uint16_t kBusUsb = 0x03;

// The device's part: the uhid node, and the kernel's events on it.
class UhidDevice final : public BridgedDevice {
 public:
  UhidDevice(int uhidFd, const Options& options) : uhid_(uhidFd) {
    if (!uhid_.Valid()) {
      uhid_.Reset(::open(options.uhidPath.c_str(), O_RDWR | O_CLOEXEC));
      if (!uhid_.Valid())
        throw std::runtime_error("cannot open " + options.uhidPath + " (" + std::strerror(errno) +
                                 "): no USB device can be made without the kernel's uhid module and write access "
                                 "to its node");
    }
    Create(options);
  }
  ~UhidDevice() override { Destroy(); }
  UhidDevice(const UhidDevice&) = delete;
  UhidDevice& operator=(const UhidDevice&) = delete;

  void Watch(std::vector<pollfd>& fds) const override { fds.push_back({uhid_.Get(), POLLIN, 0}); }
  void Serve(std::span<const pollfd> fds, PrinterInlet& printer) override {
    if (fds[0].revents & POLLIN) OnHostEvent(printer);
    else if (fds[0].revents & (POLLHUP | POLLERR)) Vanish(printer);
  }
  void ToHost(const std::uint8_t* bytes, std::size_t size) override;
  void Unplug(std::uint64_t) override { Destroy(); }
  // On USB the device goes with the printer's link.
  void HangUp() override { Destroy(); }

 private:
  void Create(const Options& options);
  void OnHostEvent(PrinterInlet& printer);
  void Refuse(std::uint32_t replyType, std::uint32_t id);
  void Destroy();
  void Vanish(PrinterInlet& printer) {
    gone_ = true;
    printer.Vanished();
  }
  bool Send(const void* event, std::size_t size);

  OwnedFd uhid_;
  bool gone_ = false;  // destroyed, or the node closed under us: nothing left to destroy
};

bool UhidDevice::Send(const void* event, std::size_t size) {
  ssize_t n;
  do n = ::write(uhid_.Get(), event, size);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size);
}

void UhidDevice::Create(const Options& options) {
  auto ev = std::make_unique<uhid_event>();
  std::memset(ev.get(), 0, sizeof *ev);
  ev->type = UHID_CREATE2;
  auto& c = ev->u.create2;
  std::snprintf(reinterpret_cast<char*>(c.name), sizeof c.name, "Quillon virtual printer");
  std::snprintf(reinterpret_cast<char*>(c.phys), sizeof c.phys, "quillon-vprinter");
  const std::vector<std::uint8_t> rd = PrinterReportDescriptor();
  std::memcpy(c.rd_data, rd.data(), rd.size());
  c.rd_size = static_cast<std::uint16_t>(rd.size());
  c.bus = kBusUsb;
  c.vendor = options.vendorId;
  c.product = options.productId;
  c.version = 0x0100;
  if (!Send(ev.get(), sizeof *ev))
    throw std::runtime_error(std::string("the kernel refused the USB device (") + std::strerror(errno) + ")");
}

void UhidDevice::Destroy() {
  if (gone_) return;
  gone_ = true;
  uhid_event ev{};
  ev.type = UHID_DESTROY;
  Send(&ev, sizeof ev);
}

void UhidDevice::OnHostEvent(PrinterInlet& printer) {
  auto ev = std::make_unique<uhid_event>();
  const ssize_t n = ::read(uhid_.Get(), ev.get(), sizeof *ev);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n < static_cast<ssize_t>(sizeof ev->type)) {
    Vanish(printer);
    return;
  }
  switch (ev->type) {
    case UHID_OUTPUT: {
      // hidraw hands the report over as written: the report-ID byte (0, unnumbered) first.
      const std::size_t size = std::min<std::size_t>(ev->u.output.size, UHID_DATA_MAX);
      if (size > 1) printer.FromHost(ev->u.output.data + 1, size - 1);
      return;
    }
    // The link asks for no feature reports; answer any so that the asker does not wait.
    case UHID_GET_REPORT: Refuse(UHID_GET_REPORT_REPLY, ev->u.get_report.id); return;
    case UHID_SET_REPORT: Refuse(UHID_SET_REPORT_REPLY, ev->u.set_report.id); return;
    default: return;  // start, stop, open, close: nothing to do
  }
}

void UhidDevice::Refuse(std::uint32_t replyType, std::uint32_t id) {
  auto ev = std::make_unique<uhid_event>();
  std::memset(ev.get(), 0, sizeof *ev);
  ev->type = replyType;
  if (replyType == UHID_GET_REPORT_REPLY) {
    ev->u.get_report_reply.id = id;
    ev->u.get_report_reply.err = EIO;
  } else {
    ev->u.set_report_reply.id = id;
    ev->u.set_report_reply.err = EIO;
  }
  Send(ev.get(), sizeof *ev);
}

void UhidDevice::ToHost(const std::uint8_t* bytes, std::size_t size) {
  auto ev = std::make_unique<uhid_event>();
  std::memset(ev.get(), 0, sizeof *ev);
  ev->type = UHID_INPUT2;
  // Always the declared length: the rest is zeros, where the host's text ends.
  ev->u.input2.size = kReportData;
  std::memcpy(ev->u.input2.data, bytes, size);
  Send(ev.get(), sizeof *ev);
}

}  // namespace

UhidPrinter::UhidPrinter(const Options& options) : UhidPrinter(-1, options) {}

UhidPrinter::UhidPrinter(int uhidFd, const Options& options)
    : bridge_(std::make_unique<UhidDevice>(uhidFd, options), options, kReportData) {}

}  // namespace quillon::sim
