#pragma once
// The tool's end of a link to the virtual printer, for the printer's own tests: a pty slave
// opened raw at a chosen rate, or one end of a socketpair.
#include <cstdint>
#include <string>

namespace quillon::sim::test {

class HostLine {
 public:
  HostLine(const std::string& ptyPath, std::uint32_t baud);  // opens the slave
  explicit HostLine(int socketFd);                           // takes the fd over
  ~HostLine();
  HostLine(const HostLine&) = delete;
  HostLine& operator=(const HostLine&) = delete;

  int Fd() const { return fd_; }
  void SetBaud(std::uint32_t baud);
  bool Send(const std::string& bytes);
  // Bytes waiting up to timeoutMs for the first, then until the line is quiet for quietMs.
  std::string Read(int timeoutMs = 1000, int quietMs = 50);
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace quillon::sim::test
