/*
 * Runs a program to its end under one deadline and collects its output, either through pipes or on
 * a pseudo-terminal. The pipe runner polls stdout and stderr together until both reach end of
 * file, then reaps the process; the two short CLI wrappers only choose its program and input. The
 * terminal runner has a single stream, so it mixes reading, typing the answer and checking for the
 * exit in one loop. In both, a time-out kills the program and leaves the exit code at -1.
 */
#include "tests/support/CliRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace quillon::test {

CliResult RunProgram(const std::string& program, const std::vector<std::string>& args, int timeoutMs,
                     const std::string* input) {
  CliResult result;
  int inPipe[2] = {-1, -1};
  if (input && ::pipe2(inPipe, O_CLOEXEC) != 0) return result;
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps these descriptors out of the child, which gets only the copies made by
  // dup2 below. A stray write end left open there would hold back end of file.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // The child has its own copies now. The parent must drop its write ends, or the reads below
  // would never see end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (input) {
    // Small enough for the pipe's buffer: written whole, then the end of input.
    ::close(inPipe[0]);
    if (spawned == 0) (void)::write(inPipe[1], input->data(), input->size());
    ::close(inPipe[1]);
  }
  if (spawned != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    result.err = "cannot start " + program;
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Both pipes are watched at once: reading one to its end first could deadlock with a program
  // blocked on the other, full one.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so 0.6 ms left counts as 0 and is a time-out. It also keeps a
    // negative value, which means wait forever, from reaching poll.
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up can arrive without POLLIN, so it leads to a read as well; the read returning 0
      // is what closes the stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so the finished stream stays in its slot while the
        // other goes on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  // A program may close its output and still run on; the deadline holds for that too.
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    // After a time-out the loop keeps going without a second kill, until the killed process has
    // been reaped.
    if (std::chrono::steady_clock::now() >= deadline && !result.timedOut) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
    }
    ::usleep(2000);
  }
  // An exit with status 3 gives 3; death by a signal or a time-out gives -1.
  result.exitCode = (!result.timedOut && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

CliResult RunCli(const std::vector<std::string>& args, int timeoutMs) {
  return RunProgram(QUILLON_CLI_PATH, args, timeoutMs);
}

CliResult RunCliWithInput(const std::vector<std::string>& args, const std::string& input, int timeoutMs) {
  return RunProgram(QUILLON_CLI_PATH, args, timeoutMs, &input);
}

CliResult RunCliOnTerminal(const std::vector<std::string>& args, const std::string& prompt, const std::string& typed,
                           int timeoutMs) {
  CliResult result;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    return result;
  }
  // The name is copied at once because ptsname may return a static buffer.
  const std::string slave = ::ptsname(master);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR | O_NOCTTY, 0);
  // stdout and stderr are duplicates of the terminal opened as stdin, so all output arrives mixed
  // on the master side and err stays empty.
  posix_spawn_file_actions_adddup2(&actions, 0, 1);
  posix_spawn_file_actions_adddup2(&actions, 0, 2);
  std::vector<std::string> argStore{QUILLON_CLI_PATH};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, QUILLON_CLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ::close(master);
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool typedYet = false;
  int status = 0;
  bool exited = false;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{master, POLLIN, 0};
    ssize_t n = 0;
    // The short wait of 20 ms lets the loop notice an exit or the deadline even when the program
    // prints nothing.
    if (::poll(&p, 1, 20) > 0) {
      char buffer[4096];
      n = ::read(master, buffer, sizeof buffer);
      if (n > 0) result.out.append(buffer, static_cast<std::size_t>(n));
    }
    // The search covers all output so far, so a prompt split over two reads is still found. The
    // flag makes sure the answer is typed once, even if the prompt is shown again.
    if (!typedYet && result.out.find(prompt) != std::string::npos) {
      (void)::write(master, typed.data(), typed.size());
      typedYet = true;
    }
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) exited = true;
    // Once it has ended, take what is still in the terminal (a read then fails), then stop.
    if (exited && n <= 0) break;
  }
  if (!exited) ::waitpid(pid, &status, 0);
  ::close(master);
  result.exitCode = (!result.timedOut && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace quillon::test
