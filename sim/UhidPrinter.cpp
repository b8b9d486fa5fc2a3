#include "sim/UhidPrinter.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillon::sim {
namespace {

constexpr std::size_t kReportData = 64;
constexpr std::uint16_t kBusUsb = 0x03;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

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

UhidPrinter::UhidPrinter(Options options) : UhidPrinter(-1, std::move(options)) {}

UhidPrinter::UhidPrinter(int uhidFd, Options options) : options_(std::move(options)), uhid_(uhidFd) {
  if (uhid_ < 0) {
    uhid_ = ::open(options_.uhidPath.c_str(), O_RDWR | O_CLOEXEC);
    if (uhid_ < 0)
      throw std::runtime_error("cannot open " + options_.uhidPath + " (" + std::strerror(errno) +
                               "): no USB device can be made without the kernel's uhid module and write access "
                               "to its node");
  }
  int pair[2];
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_ < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    CloseFd(uhid_);
    CloseFd(wake_);
    throw std::runtime_error("cannot make the printer's socket");
  }
  host_ = pair[0];
  printerEnd_ = pair[1];
  try {
    Create();
  } catch (...) {
    CloseFd(uhid_);
    CloseFd(wake_);
    CloseFd(host_);
    CloseFd(printerEnd_);
    throw;
  }
  printer_ = std::make_unique<VirtualPrinter>(options_);
  printer_->Start(printerEnd_);
  thread_ = std::thread([this] { Run(); });
}

UhidPrinter::~UhidPrinter() {
  stopping_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  printer_->Stop();
  Destroy();
  CloseFd(uhid_);
  CloseFd(wake_);
  CloseFd(host_);
  CloseFd(printerEnd_);
}

bool UhidPrinter::Send(const void* event, std::size_t size) {
  ssize_t n;
  do n = ::write(uhid_, event, size);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size);
}

void UhidPrinter::Create() {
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
  c.vendor = options_.vendorId;
  c.product = options_.productId;
  c.version = 0x0100;
  if (!Send(ev.get(), sizeof *ev))
    throw std::runtime_error(std::string("the kernel refused the USB device (") + std::strerror(errno) + ")");
}

void UhidPrinter::Destroy() {
  if (gone_.exchange(true)) return;
  uhid_event ev{};
  ev.type = UHID_DESTROY;
  Send(&ev, sizeof ev);
}

void UhidPrinter::Run() {
  while (!stopping_ && !gone_) {
    pollfd fds[3] = {{uhid_, POLLIN, 0}, {host_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents) break;
    if (fds[0].revents & POLLIN) OnHostEvent();
    else if (fds[0].revents & (POLLHUP | POLLERR)) gone_ = true;
    if (fds[1].revents & POLLIN && !gone_) OnPrinterBytes();
  }
}

void UhidPrinter::OnHostEvent() {
  auto ev = std::make_unique<uhid_event>();
  const ssize_t n = ::read(uhid_, ev.get(), sizeof *ev);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n < static_cast<ssize_t>(sizeof ev->type)) {
    gone_ = true;  // the node was closed under us: nothing left to destroy
    return;
  }
  switch (ev->type) {
    case UHID_OUTPUT: {
      // hidraw hands the report over as written: the report-ID byte (0, unnumbered) first.
      const std::size_t size = std::min<std::size_t>(ev->u.output.size, UHID_DATA_MAX);
      if (size <= 1) return;
      std::size_t take = size - 1;
      const int unplugAt = options_.faults.unplugAfterBytes;
      if (unplugAt > 0) take = std::min<std::uint64_t>(take, unplugAt - std::min<std::uint64_t>(received_, unplugAt));
      for (std::size_t off = 0; off < take;) {
        const ssize_t w = ::send(host_, ev->u.output.data + 1 + off, take - off, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        off += static_cast<std::size_t>(w);
      }
      received_ += take;
      if (unplugAt > 0 && received_ >= static_cast<std::uint64_t>(unplugAt)) Destroy();
      return;
    }
    // The link asks for no feature reports; answer any so that the asker does not wait.
    case UHID_GET_REPORT: Refuse(UHID_GET_REPORT_REPLY, ev->u.get_report.id); return;
    case UHID_SET_REPORT: Refuse(UHID_SET_REPORT_REPLY, ev->u.set_report.id); return;
    default: return;  // start, stop, open, close: nothing to do
  }
}

void UhidPrinter::Refuse(std::uint32_t replyType, std::uint32_t id) {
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

void UhidPrinter::OnPrinterBytes() {
  std::uint8_t bytes[kReportData];
  const ssize_t n = ::recv(host_, bytes, sizeof bytes, MSG_DONTWAIT);
  if (n == 0) {
    Destroy();  // the printer dropped the link (the hang-up fault): on USB the device goes
    return;
  }
  if (n < 0) return;
  auto ev = std::make_unique<uhid_event>();
  std::memset(ev.get(), 0, sizeof *ev);
  ev->type = UHID_INPUT2;
  // Always the declared length: the rest is zeros, where the host's text ends.
  ev->u.input2.size = kReportData;
  std::memcpy(ev->u.input2.data, bytes, static_cast<std::size_t>(n));
  Send(ev.get(), sizeof *ev);
}

}  // namespace quillon::sim
