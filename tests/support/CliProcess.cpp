/*
 * Starts the CLI with posix_spawn, lets a test poll its growing output and signal it, then reaps
 * or kills it. stdout and stderr go to two files in a fresh temp directory, so the output can be
 * read again from the start while the program runs. The process ID ties the methods together: it
 * is above zero only from a successful start until Wait, and signalling, waiting and clean-up
 * check it first.
 */
#include "tests/support/CliProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace quillon::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char dirTemplate[] = "/tmp/quillon-cli-XXXXXX";
  if (!::mkdtemp(dirTemplate)) return;
  dir_ = dirTemplate;
  const std::string out = dir_ + "/out", err = dir_ + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argStore{QUILLON_CLI_PATH};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of argStore, so argStore must be complete before this loop and
  // outlive the spawn.
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&pid_, QUILLON_CLI_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

CliProcess::~CliProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string CliProcess::Output() const { return ReadAll(dir_ + "/out") + ReadAll(dir_ + "/err"); }

bool CliProcess::WaitForOutput(const std::string& needle, int times, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Count(Output(), needle) < times) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void CliProcess::Interrupt() const { Signal(SIGINT); }

void CliProcess::Signal(int signal) const {
  // The check matters: kill with -1 would signal every process the user may signal.
  if (pid_ > 0) ::kill(pid_, signal);
}

CliResult CliProcess::Wait(int timeoutMs) {
  CliResult result;
  if (pid_ <= 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The process is reaped and its ID may be reused, so neither Signal nor the destructor may touch
  // it again.
  pid_ = -1;
  result.exitCode = (!result.timedOut && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  result.out = ReadAll(dir_ + "/out");
  result.err = ReadAll(dir_ + "/err");
  return result;
}

int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  // Matches do not overlap: "aa" in "aaaa" is found at 0 and 2, giving 2. The needle must not be
  // empty, as the search advances by its length.
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace quillon::test
