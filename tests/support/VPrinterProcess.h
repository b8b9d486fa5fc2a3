#pragma once
// The quillon-vprinter program of the build, running for one test: the real program on a real
// pty, for end-to-end tests of quillon-cli and of the desktop against it.
#include <sys/types.h>

#include <QJsonObject>
#include <functional>
#include <string>
#include <vector>

namespace quillon::test {

class VPrinterProcess {
 public:
  // Starts QUILLON_VPRINTER_PATH with the arguments (plus --state on a temp file unless the
  // arguments name one) and waits for the pty path it prints. Throws std::runtime_error when
  // the program does not come up.
  explicit VPrinterProcess(const std::vector<std::string>& args = {});
  ~VPrinterProcess();  // SIGTERM, reap, remove the temp files
  VPrinterProcess(const VPrinterProcess&) = delete;
  VPrinterProcess& operator=(const VPrinterProcess&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& StatePath() const { return statePath_; }
  pid_t Pid() const { return pid_; }

  // The state file as it is now (an empty object if it cannot be read).
  QJsonObject State() const;
  // Polls the state file until done holds or timeoutMs pass; true when it held.
  bool WaitForState(const std::function<bool(const QJsonObject&)>& done, int timeoutMs = 5000) const;
  // SIGTERM and reap; returns the exit status (-1 for a signal death). Safe to call twice.
  int Stop();

 private:
  pid_t pid_ = -1;
  int exitStatus_ = -1;
  std::string path_;
  std::string statePath_;
  std::string tempDir_;
};

}  // namespace quillon::test
