/*
 * Starts the virtual printer as a child process, learns its pty path from the first line of its
 * stdout, and follows it through the JSON state file it is told to use. The constructor returns
 * only once that path is known, so Path can be used at once. Stop ends and reaps the child, and
 * the destructor calls it before removing the temporary folder.
 */
#include "tests/support/VPrinterProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quillon::test {
namespace {
constexpr int kStartTimeoutMs = 10000;
}

VPrinterProcess::VPrinterProcess(const std::vector<std::string>& args) {
  std::vector<std::string> argStore{QUILLON_VPRINTER_PATH};
  argStore.insert(argStore.end(), args.begin(), args.end());
  // A state file named by the caller is used as it is and left in place; tempDir_ stays empty, so
  // the destructor deletes nothing.
  const auto named = std::find(args.begin(), args.end(), "--state");
  if (named != args.end() && named + 1 != args.end()) {
    statePath_ = *(named + 1);
  } else {
    char dir[] = "/tmp/quillon-vprinter-test-XXXXXX";
    if (!::mkdtemp(dir)) throw std::runtime_error("no temp folder for the printer state");
    tempDir_ = dir;
    statePath_ = tempDir_ + "/state.json";
    argStore.push_back("--state");
    argStore.push_back(statePath_);
  }

  int outPipe[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made on descriptor 1 below does
  // not inherit the flag and becomes its stdout.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  std::vector<char*> argv;
  // These pointers lead into the strings of argStore, which must not change until the spawn is
  // done.
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  if (spawned != 0) {
    ::close(outPipe[0]);
    pid_ = -1;
    throw std::runtime_error(std::string("cannot start ") + QUILLON_VPRINTER_PATH);
  }

  // The first line is the pty path; the rest of stdout is not read (the program prints nothing more).
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (line.find('\n') == std::string::npos) {
    // Worked out anew on each pass, so output that trickles in cannot stretch the total wait
    // beyond kStartTimeoutMs.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{outPipe[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(outPipe[0], buffer, sizeof buffer);
    // Zero means the child exited or closed its stdout; it shows up because the parent has closed
    // its own write end.
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(outPipe[0]);
  const std::size_t end = line.find('\n');
  if (end == std::string::npos || end == 0) {
    // No destructor follows a throw from here, so the child is ended and reaped first.
    Stop();
    throw std::runtime_error("quillon-vprinter printed no pty path");
  }
  path_ = line.substr(0, end);
}

VPrinterProcess::~VPrinterProcess() {
  Stop();
  if (!tempDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(tempDir_, ec);
  }
}

QJsonObject VPrinterProcess::State() const {
  QFile file(QString::fromStdString(statePath_));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Text that does not parse, such as a half-written file, also gives an empty object, so a
  // WaitForState condition must cope with missing keys.
  return QJsonDocument::fromJson(file.readAll()).object();
}

bool VPrinterProcess::WaitForState(const std::function<bool(const QJsonObject&)>& done, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Tested before the deadline, so a timeout of 0 still looks once.
    if (done(State())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int VPrinterProcess::Stop() {
  if (pid_ <= 0) return exitStatus_;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // A printer that ignores SIGTERM must not hang the test run.
  for (int waited = 0; ::waitpid(pid_, &status, WNOHANG) == 0; waited += 5) {
    // The count goes up in steps of 5, so it equals 5000 exactly once: SIGKILL is sent a single
    // time after about five seconds, and the loop goes on until the child is reaped.
    if (waited == 5000) ::kill(pid_, SIGKILL);
    ::usleep(5000);
  }
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Marks the child as gone, so a later Stop returns the stored status and cannot signal a process
  // that reuses the number.
  pid_ = -1;
  return exitStatus_;
}

}  // namespace quillon::test
