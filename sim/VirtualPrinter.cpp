#include "sim/VirtualPrinter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/Clock.h"
#include "ports/serial/SerialLine.h"
#include "ports/serial/WireTime.h"
#include "protocol/Commands.h"
#include "sim/BlockReceiver.h"
#include "sim/CommandLine.h"
#include "sim/InputSplitter.h"
#include "sim/LogoPng.h"
#include "sim/StateJson.h"

namespace quillon::sim {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A half-sent line that stays incomplete this long was console text, not a command.
constexpr int kLineIdleMs = 1000;
// How often to look again for a host on a pty that nobody has open.
constexpr int kReconnectPollMs = 20;
constexpr int kWriteStallMs = 1000;

}  // namespace

class VirtualPrinter::Impl : public InputSink {
 public:
  explicit Impl(Options o) : options(std::move(o)), splitter(*this) {
    const int index = cmd::BaudIndexFromRate(options.initialBaud);
    if (index < 0) throw std::invalid_argument("the printer has no baud rate " + std::to_string(options.initialBaud));
    state.baud_index = index;
    if (!options.btName.empty()) state.device_name = options.btName;
    if (!options.btPin.empty()) state.pin = options.btPin;
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) throw std::runtime_error("eventfd failed");
  }
  ~Impl() override {
    StopThread();
    ::close(wakeFd);
  }

  void StartThread(int serveFd) {
    StopThread();
    fd = serveFd;
    isTty = ::isatty(fd) == 1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    {
      std::lock_guard<std::mutex> lock(mutex);
      printerBaud = cmd::kBaudRates[state.baud_index];
      dirty = true;
    }
    stopping = false;
    std::uint64_t drain;
    while (::read(wakeFd, &drain, sizeof drain) > 0) {
    }
    Publish();
    thread = std::thread([this] {
      if (options.upgradeMode) StartReceiver("firmware", "", -1);
      Run();
    });
  }

  void StopThread() {
    if (!thread.joinable()) return;
    stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
    thread.join();
  }

  // --- the printer's thread ---------------------------------------------------------------

  void Run() {
    while (!stopping && !hungUp) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (::poll(fds, 2, NextTimeoutMs()) < 0 && errno != EINTR) break;
      if (fds[1].revents & POLLIN) break;
      if (fds[0].revents & POLLIN) {
        std::uint8_t buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
          HandleBytes(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 && !isTty) {
          break;  // the host closed its end of the socket
        } else if (n < 0 && errno != EAGAIN && errno != EINTR && !WaitForHost()) {
          break;
        }
      } else if (fds[0].revents & (POLLHUP | POLLERR)) {
        if (!isTty || !WaitForHost()) break;
      }
      OnTimers();
      if (hangUpPending) HangUp();
    }
  }

  // A pty master reports a hang-up while no one has the slave open; the tool closes and
  // reopens its port at will (after a baud change, between commands), so keep serving.
  bool WaitForHost() {
    if (!isTty) return false;
    pollfd wake{wakeFd, POLLIN, 0};
    ::poll(&wake, 1, kReconnectPollMs);
    return !stopping;
  }

  int NextTimeoutMs() const {
    std::optional<SteadyClock::time_point> next;
    if (splitter.HasPending()) next = lastByteAt + std::chrono::milliseconds(clock::ScaledMs(kLineIdleMs));
    if (receiver) {
      const auto due = receiver->NextDeadline();
      if (due && (!next || *due < *next)) next = due;
    }
    if (!next) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*next - SteadyClock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
  }

  void OnTimers() {
    if (receiver) {
      const std::string out = receiver->OnTimer(SteadyClock::now());
      if (!out.empty()) Send(out);
      if (receiver->Finished()) {
        KeepImage();
        EndTransfer();
      }
    }
    if (splitter.HasPending() &&
        SteadyClock::now() - lastByteAt >= std::chrono::milliseconds(clock::ScaledMs(kLineIdleMs))) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        splitter.FlushPending();
        dirty = true;
      }
      Publish();
    }
  }

  void HandleBytes(const std::uint8_t* data, std::size_t n) {
    const auto now = SteadyClock::now();
    lastByteAt = now;
    NoteArrival(now, n);
    if (isTty && options.followLineRate && serial_line::CurrentBaud(fd) != printerBaud) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        state.garbled_bytes += n;
        dirty = true;
      }
      Publish();
      return;
    }
    for (std::size_t i = 0; i < n && !hangUpPending; ++i) {
      if (FeedReceiver(data[i], now)) continue;
      {
        std::lock_guard<std::mutex> lock(mutex);
        splitter.Feed(data[i]);
      }
      // Replies go out between bytes, in the order the host's lines asked for them.
      FlushActions();
    }
    Publish();
  }

  // Whether the byte went to a running transfer.
  bool FeedReceiver(std::uint8_t byte, SteadyClock::time_point now) {
    while (receiver) {
      std::string reply;
      const bool taken = receiver->Feed(byte, now, reply);
      const bool finished = receiver->Finished();
      // Kept before the last ACK goes out, so whoever hears it finds the image stored.
      if (finished) KeepImage();
      if (!reply.empty()) Send(reply);
      if (finished) EndTransfer();  // in upgrade mode a fresh receiver takes over
      if (taken) return true;
    }
    return false;
  }

  void StartReceiver(const std::string& kind, const std::string& name, int slot) {
    receiver = std::make_unique<BlockReceiver>(kind, name, slot, options.faults);
    const std::string request = receiver->Begin(SteadyClock::now());
    if (!request.empty()) Send(request);
  }

  void KeepImage() {
    if (receiver->CancelledByHost()) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++state.host_cancels;
        dirty = true;
      }
      Publish();
    }
    if (receiver->State() == BlockReceiver::Outcome::Stored) {
      ReceivedImage image = receiver->Image();
      image.sha256 = Sha256Hex(image.data);
      // The picture is there before the state says the logo is, so a reader never misses it.
      if (image.kind == "logo" && !options.logoPngDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.logoPngDir, ec);
        std::size_t number = 0;
        {
          std::lock_guard<std::mutex> lock(mutex);
          number = state.images.size() + 1;
        }
        WriteLogoPng(
            options.logoPngDir + "/logo-" + std::to_string(number) + "-slot" + std::to_string(image.slot) + ".png",
            image.data);
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        state.images.push_back(std::move(image));
        dirty = true;
      }
      Publish();
    }
  }

  void EndTransfer() {
    receiver.reset();
    // Held Feed keeps the printer in upgrade mode: it asks for the next image straight away.
    if (options.upgradeMode) StartReceiver("firmware", "", -1);
  }

  // Wire time of bytes from the host: they arrive back to back at the printer's rate, so the
  // last of them is in only after the earlier ones are.
  void NoteArrival(SteadyClock::time_point now, std::size_t n) {
    if (!options.pace) return;
    const auto start = rxWireDoneAt > now ? rxWireDoneAt : now;
    rxWireDoneAt = start + WireTime(n);
  }

  // The same pace as the tool's serial port waits for once it has written.
  SteadyClock::duration WireTime(std::size_t n) const {
    return std::chrono::duration_cast<SteadyClock::duration>(clock::ScaledPrecise(quillon::WireTime(n, printerBaud)));
  }

  void Send(const std::string& bytes) {
    if (options.faults.silent) return;
    if (options.pace) {
      // Nothing the printer says can leave before what it answers has come in, and its own
      // bytes take their time on the wire too.
      auto ready = SteadyClock::now();
      if (rxWireDoneAt > ready) ready = rxWireDoneAt;
      std::this_thread::sleep_until(ready + WireTime(bytes.size()));
    }
    WriteAll(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  void WriteAll(const std::uint8_t* data, std::size_t n) {
    std::size_t done = 0;
    int stalledMs = 0;
    // A pty nobody has opened yet buffers what the printer says until it is full; then the
    // bytes are lost, as they would be on a cable with nothing at the other end.
    while (done < n && !stopping && stalledMs < kWriteStallMs) {
      const ssize_t w = ::write(fd, data + done, n - done);
      if (w > 0) {
        done += static_cast<std::size_t>(w);
        stalledMs = 0;
        continue;
      }
      if (w < 0 && errno != EAGAIN && errno != EINTR) return;  // no host to hear it
      pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
      ::poll(fds, 2, 50);
      stalledMs += 50;
    }
  }

  // Actions that a command line asked for, run outside the state lock.
  void FlushActions() {
    if (pendingReply.empty() && !pendingBaud && !pendingDownload) return;
    if (pendingBaud) {
      // The state shows the new rate as soon as the host can hear the reply; the printer
      // itself listens at it only once the reply is out.
      std::lock_guard<std::mutex> lock(mutex);
      state.baud_index = *pendingBaud;
      dirty = true;
    }
    Publish();
    if (!pendingReply.empty()) {
      Send(pendingReply);
      pendingReply.clear();
    }
    if (pendingBaud) {
      printerBaud = cmd::kBaudRates[*pendingBaud];
      pendingBaud.reset();
    }
    if (pendingDownload) {
      const DownloadRequest d = *pendingDownload;
      pendingDownload.reset();
      StartReceiver(d.kind, d.name, d.slot);
    }
  }

  void HangUp() {
    hungUp = true;
    if (!isTty) ::shutdown(fd, SHUT_RDWR);
    if (hangUpHandler) hangUpHandler();
    changed.notify_all();
  }

  // Tells waiters and the state file about the changes made since the last call.
  void Publish() {
    QByteArray json;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!dirty) return;
      dirty = false;
      if (!options.statePath.empty()) json = StateToJson(state);
    }
    changed.notify_all();
    if (!options.statePath.empty()) WriteFileAtomically(options.statePath, json);
  }

  // --- InputSink: called with the state lock held ----------------------------------------

  void OnCommandLine(const std::string& line) override {
    const Faults& f = options.faults;
    // A link that drops takes the line's answer with it: a pty discards what the host has not
    // read yet when its master closes, so the printer neither answers nor obeys.
    const bool answers = !f.silent && !f.hangUpAfterCommand;
    CommandOutcome outcome = ApplyCommandLine(line, state, !answers || f.noOk);
    dirty = true;
    if (answers) pendingReply = outcome.reply;
    pendingBaud = outcome.newBaudIndex;
    pendingDownload = outcome.download;
    if (f.hangUpAfterCommand) hangUpPending = true;
  }

  void OnSetting(std::uint8_t code, std::uint8_t value) override {
    switch (code) {
      case 0x4C: state.language = value; break;
      case 0x44: state.font = value; break;
      case 0x46: state.bold = value; break;
      case 0x2D: state.underline = value; break;
      case 0x49: state.reverse = value; break;
      default: break;
    }
    state.settings.push_back({0x1F, code, value});
    dirty = true;
  }

  void OnSettingTail(std::uint8_t byte) override {
    state.settings.back().push_back(byte);
    dirty = true;
  }

  void OnConsole(std::uint8_t byte) override {
    state.console.push_back(byte);
    dirty = true;
  }

  Options options;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  PrinterState state;
  std::function<void()> hangUpHandler;
  std::atomic<bool> hungUp{false};
  bool dirty = true;  // guarded by mutex; the first Publish writes the initial state

 private:
  InputSplitter splitter;
  std::thread thread;
  int fd = -1;
  int wakeFd = -1;
  bool isTty = false;
  std::atomic<bool> stopping{false};
  bool hangUpPending = false;
  std::uint32_t printerBaud = 115200;
  SteadyClock::time_point lastByteAt{};
  SteadyClock::time_point rxWireDoneAt{};
  std::string pendingReply;
  std::optional<int> pendingBaud;
  std::optional<DownloadRequest> pendingDownload;
  std::unique_ptr<BlockReceiver> receiver;
};

VirtualPrinter::VirtualPrinter(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

VirtualPrinter::~VirtualPrinter() = default;

void VirtualPrinter::Start(int fd) { impl_->StartThread(fd); }

void VirtualPrinter::Stop() { impl_->StopThread(); }

PrinterState VirtualPrinter::State() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->state;
}

QJsonObject VirtualPrinter::StateObject() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return StateToJsonObject(impl_->state);
}

std::string VirtualPrinter::StateJson() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return StateToJson(impl_->state).toStdString();
}

bool VirtualPrinter::WaitFor(const std::function<bool(const PrinterState&)>& done, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(impl_->state); });
}

void VirtualPrinter::SetHangUpHandler(std::function<void()> handler) { impl_->hangUpHandler = std::move(handler); }

bool VirtualPrinter::HasHungUp() const { return impl_->hungUp; }

}  // namespace quillon::sim
