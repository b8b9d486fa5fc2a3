#pragma once
// A pseudo-terminal pair for serial tests: the code under test opens the slave path as
// its serial port, the test (or a virtual printer) works the master end.
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::test {

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int MasterFd() const { return master_; }
  const std::string& SlavePath() const { return slavePath_; }

  // Bytes from the slave side, waiting up to timeoutMs for the first and then until the
  // line stays quiet for quietMs.
  std::vector<std::uint8_t> ReadAvailable(int timeoutMs = 1000, int quietMs = 50);
  void WriteBytes(const std::string& bytes);
  // The line rate the slave side has set (termios of the pair).
  std::uint32_t SlaveBaud() const;

 private:
  int master_ = -1;
  int slaveKeepAlive_ = -1;  // keeps the slave from hanging up between opens
  std::string slavePath_;
};

}  // namespace quillon::test
