/*
 * Plays the Bluetooth stack from lists that a test fills in: searches, pairing and service calls
 * answer from the device entries, and some calls change them, so a found device becomes known and
 * a paired one stays paired. Connect hands the host one end of a socketpair and keeps the
 * printer's end for the test. With a reply delay, a LateLink and its thread sit between the two
 * ends. The mutex covers the records of connections, inquiries and PINs and the radio modes, but
 * not the device list.
 */
#include "tests/support/FakeBluetooth.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <thread>

#include "base/Clock.h"

namespace quillon::test {

// The radio between host and printer: what the host sends passes at once, what the printer
// sends reaches the host delayMs later. A hang-up passes on after everything sent before it.
class FakeBluetoothStack::LateLink {
 public:
  // Takes ownership of both descriptors. The thread starts last, once the wake pipe it polls is
  // set up.
  LateLink(int hostSide, int printerSide, int delayMs) : host_(hostSide), printer_(printerSide), delayMs_(delayMs) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { Run(); });
  }

  // The order matters: the wake byte ends the poll, the shutdowns free a blocked send, and only
  // after the join are the descriptors closed, so the thread cannot use a number that has been
  // reused.
  ~LateLink() {
    if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
    // Also frees a send blocked on a host that stopped reading.
    ::shutdown(host_, SHUT_RDWR);
    ::shutdown(printer_, SHUT_RDWR);
    thread_.join();
    for (int fd : {host_, printer_, wake_[0], wake_[1]})
      if (fd >= 0) ::close(fd);
  }

  LateLink(const LateLink&) = delete;
  LateLink& operator=(const LateLink&) = delete;

 private:
  using Clock = std::chrono::steady_clock;

  static bool SendAll(int fd, const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
      // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
      // into an error instead of a SIGPIPE that would end the test program.
      const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  void Run() {
    // Every chunk gets the same delay, so the queue is already in order of due time and only its
    // front needs checking.
    std::deque<std::pair<Clock::time_point, std::string>> late;
    bool hostOpen = true, printerOpen = true, hostShut = false;
    // Each direction closes by itself; the loop ends once the host has hung up and the printer's
    // hang-up has been passed on.
    while (hostOpen || !hostShut) {
      int timeout = -1;
      // One millisecond is added because the cast rounds down: with 4.6 ms left, poll waits 5 and
      // does not wake early. With nothing queued, -1 waits for traffic alone.
      if (!late.empty())
        timeout = static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(late.front().first - Clock::now()).count() + 1));
      // A closed side is given as -1, which poll skips; otherwise its hang-up would be reported
      // again at once on every round.
      pollfd fds[3] = {
          {wake_[0], POLLIN, 0}, {hostOpen ? host_ : -1, POLLIN, 0}, {printerOpen ? printer_ : -1, POLLIN, 0}};
      if (::poll(fds, 3, timeout) < 0 && errno != EINTR) return;
      if (fds[0].revents) return;
      char buffer[4096];
      if (fds[1].revents) {
        const ssize_t n = ::recv(host_, buffer, sizeof buffer, 0);
        // The test of n comes first, so a failed read's -1 never becomes a string length. Only the
        // printer's input is shut, and its answers can still come back.
        if (n <= 0 || !SendAll(printer_, std::string(buffer, static_cast<std::size_t>(n)))) {
          hostOpen = false;
          ::shutdown(printer_, SHUT_WR);
        }
      }
      if (fds[2].revents) {
        const ssize_t n = ::recv(printer_, buffer, sizeof buffer, 0);
        if (n > 0)
          late.emplace_back(Clock::now() + std::chrono::milliseconds(delayMs_),
                            std::string(buffer, static_cast<std::size_t>(n)));
        else printerOpen = false;
      }
      while (!late.empty() && late.front().first <= Clock::now()) {
        // A failed send means the host is gone, so the rest of the queue is dropped and cannot
        // hold up the end of the loop.
        if (!SendAll(host_, late.front().second)) late.clear();
        else late.pop_front();
      }
      // The host sees end of file only after the last delayed answer has been delivered.
      if (!printerOpen && late.empty() && !hostShut) {
        ::shutdown(host_, SHUT_WR);
        hostShut = true;
      }
    }
  }

  int host_, printer_;
  int delayMs_;
  int wake_[2];
  std::thread thread_;
};

FakeBluetoothStack::FakeBluetoothStack() { SetBluetoothStack(this); }

FakeBluetoothStack::~FakeBluetoothStack() {
  // The stack is unregistered first, then the links stop their threads, then the printer ends are
  // closed. The host's ends are not closed here; they belong to whoever called Connect.
  SetBluetoothStack(nullptr);
  lateLinks_.clear();
  for (int fd : printerFds_) ::close(fd);
}

int FakeBluetoothStack::PrinterFd() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return printerFds_.empty() ? -1 : printerFds_.back();
}

int FakeBluetoothStack::Connects() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Printer ends stay listed until destruction, so the size counts every successful connection,
  // closed ones included.
  return static_cast<int>(printerFds_.size());
}

std::vector<int> FakeBluetoothStack::InquiryMultipliers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inquiries_;
}

std::vector<std::string> FakeBluetoothStack::PinsOffered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pins_;
}

FakeBtDevice* FakeBluetoothStack::Find(std::uint64_t address) {
  for (auto& d : devices)
    if (d.dev.address == address) return &d;
  return nullptr;
}

std::vector<std::string> FakeBluetoothStack::FindRadios() { return radios; }

std::optional<std::vector<RemoteDev>> FakeBluetoothStack::KnownDevices() {
  // No value means the lookup failed; an empty list means it worked and found nothing.
  if (lookupFails) return std::nullopt;
  std::vector<RemoteDev> list;
  for (const auto& d : devices)
    if (d.known) list.push_back(d.dev);
  return list;
}

std::optional<std::vector<RemoteDev>> FakeBluetoothStack::InquireDevices(const std::string& radio, const BtSearchFlags&,
                                                                         int timeoutMultiplier) {
  {
    // Noted before the radio is checked, so a search on an unknown radio is recorded too.
    std::lock_guard<std::mutex> lock(mutex_);
    inquiries_.push_back(timeoutMultiplier);
  }
  if (std::find(radios.begin(), radios.end(), radio) == radios.end()) return std::nullopt;
  std::vector<RemoteDev> list;
  for (auto& d : devices)
    if (d.inRange) {
      d.known = true;
      list.push_back(d.dev);
    }
  return list;
}

bool FakeBluetoothStack::GetDeviceInfo(const std::string& radio, std::uint64_t address) {
  const FakeBtDevice* d = Find(address);
  return !radio.empty() && d && d->infoAvailable;
}

BtAuthResult FakeBluetoothStack::Authenticate(const std::string&, std::uint64_t address, const std::string& pin) {
  FakeBtDevice* d = Find(address);
  if (!d) return BtAuthResult::Failed;
  // Returns before the PIN is noted, so PinsOffered holds only PINs tried on unpaired devices.
  if (d->paired) return BtAuthResult::AlreadyPaired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pins_.push_back(pin);
  }
  if (pin != d->pin) return BtAuthResult::Failed;
  d->paired = true;
  return BtAuthResult::Paired;
}

BtServiceResult FakeBluetoothStack::EnableSerialService(std::uint64_t address) {
  const FakeBtDevice* d = Find(address);
  return d && !d->serviceEnableFails ? BtServiceResult::Enabled : BtServiceResult::Failed;
}

std::optional<std::vector<std::string>> FakeBluetoothStack::InstalledServices(std::uint64_t address, std::size_t room) {
  const FakeBtDevice* d = Find(address);
  // All or nothing: two services with room for one give no value, not a shortened list.
  if (!d || d->services.size() > room) return std::nullopt;
  return d->services;
}

int FakeBluetoothStack::Connect(std::uint64_t address, const std::string& serviceClass, int* fd) {
  const FakeBtDevice* d = Find(address);
  // Returns 0 or an errno value. An unknown address is reported before the device's own
  // connectError, and that before a missing service; fd is written only on success.
  if (!d) return EHOSTUNREACH;
  if (d->connectError) return d->connectError;
  if (std::find(d->services.begin(), d->services.end(), serviceClass) == d->services.end()) return ECONNREFUSED;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return errno;
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  int printerEnd = fds[1];
  std::lock_guard<std::mutex> lock(mutex_);
  if (replyDelayMs > 0) {
    int printerPair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, printerPair) != 0) {
      const int error = errno;
      ::close(fds[0]);
      ::close(fds[1]);
      return error;
    }
    // The chain is now host, fds[0], fds[1], LateLink, printerPair[0], printerPair[1], and the
    // test serves the last one.
    lateLinks_.push_back(std::make_unique<LateLink>(fds[1], printerPair[0], clock::ScaledMs(replyDelayMs)));
    printerEnd = printerPair[1];
  }
  printerFds_.push_back(printerEnd);
  *fd = fds[0];
  return 0;
}

BtRadioMode FakeBluetoothStack::GetRadioMode(const std::string& radio) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Looks up with find, so asking about an unlisted radio does not add it to the map.
  const auto found = radioModes.find(radio);
  return found != radioModes.end() ? found->second : BtRadioMode{false, false};
}

void FakeBluetoothStack::SetRadioMode(const std::string& radio, const BtRadioMode& mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An unlisted radio gets an entry with both modes off. A field that tests false below leaves the
  // stored one as it is.
  BtRadioMode& current = radioModes.try_emplace(radio, BtRadioMode{false, false}).first->second;
  if (mode.discoverable) current.discoverable = mode.discoverable;
  if (mode.pairable) current.pairable = mode.pairable;
}

}  // namespace quillon::test
