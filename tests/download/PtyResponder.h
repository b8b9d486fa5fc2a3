#pragma once
// A minimal receiving printer on the master end of a pty: it keeps asking for a CRC-mode
// transfer until the first block begins (as receivers do: a request that crossed the block
// is the last), checks and acknowledges every block and the EOT,
// and records the command lines and stray bytes it saw. Small on purpose: the job tests
// need a printer that is strict about blocks, not one with every fault.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/BlockSender.h"
#include "download/Crc16.h"

namespace quillon::test {

class PtyResponder {
 public:
  // silent: a printer that is not in its receiving mode and never answers.
  PtyResponder(int masterFd, bool silent) : fd_(masterFd), silent_(silent), thread_([this] { Run(); }) {}
  ~PtyResponder() {
    stop_ = true;
    thread_.join();
  }
  PtyResponder(const PtyResponder&) = delete;
  PtyResponder& operator=(const PtyResponder&) = delete;

  std::vector<std::uint8_t> Received() const { return Locked(data_); }
  std::vector<std::string> Commands() const { return Locked(commands_); }
  std::vector<std::uint8_t> Stray() const { return Locked(stray_); }
  int Blocks() const { return Locked(blocks_); }
  bool EndAcknowledged() const { return Locked(eot_); }

 private:
  template <typename T>
  T Locked(const T& value) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value;
  }

  void Send(std::uint8_t byte) {
    if (!silent_) (void)::write(fd_, &byte, 1);
  }

  void Run() {
    std::vector<std::uint8_t> in;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
        std::uint8_t buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) in.insert(in.end(), buffer, buffer + n);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (!begun_ && std::find(in.begin(), in.end(), STX) != in.end()) begun_ = true;
      if (!begun_ && !eot_) Send('C');
      Consume(in);
    }
  }

  void Consume(std::vector<std::uint8_t>& in) {
    while (!in.empty()) {
      if (in[0] == STX) {
        if (in.size() < static_cast<std::size_t>(kCrcBlockSize)) return;
        const std::uint8_t* payload = in.data() + 3;
        const std::uint16_t crc = CalcCrc16(payload, kBlockPayload);
        const bool good = in[1] == ((blocks_ + 1) & 0xFF) && in[2] == 0xFF - in[1] && in[1027] == (crc >> 8) &&
                          in[1028] == (crc & 0xFF);
        if (good) {
          data_.insert(data_.end(), payload, payload + kBlockPayload);
          ++blocks_;
        }
        Send(good ? ACK : NAK);
        in.erase(in.begin(), in.begin() + kCrcBlockSize);
      } else if (in[0] == EOT) {
        // Keep only the data before the end marker, as the printer does.
        std::size_t end = data_.size();
        while (end > 0 && data_[end - 1] == 0) --end;
        if (end > 0) data_.resize(end - 1);
        eot_ = true;
        Send(ACK);
        in.erase(in.begin());
      } else if (in[0] == '+') {
        const auto it = std::search(in.begin(), in.end(), kCrLf, kCrLf + 2);
        if (it == in.end()) return;
        commands_.emplace_back(in.begin(), it);
        in.erase(in.begin(), it + 2);
      } else {
        stray_.push_back(in[0]);
        in.erase(in.begin());
      }
    }
  }

  static constexpr char kCrLf[] = "\r\n";
  int fd_;
  bool silent_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> data_;
  std::vector<std::string> commands_;
  std::vector<std::uint8_t> stray_;
  int blocks_ = 0;
  bool begun_ = false;
  bool eot_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace quillon::test
