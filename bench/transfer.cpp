// A 64 KiB font pack to the paced virtual printer at 115200 baud, end to end through the
// language pack job: how close the transfer comes to the protocol's own floor, and what it
// costs this process in CPU. The printer runs as its own process so its CPU is not counted.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/DesktopLink.h"
#include "download/DownloadJob.h"

extern char** environ;

namespace {

constexpr std::uint32_t kBaud = 115200;
constexpr std::size_t kPackBytes = 64 * 1024;
constexpr const char* kPackName = "bench.fnt";

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double WireSeconds(std::size_t bytes) { return static_cast<double>(bytes) * 10 / kBaud; }

// The floor: per block the fixed 100 ms wait or the wire time of the block and its reply,
// whichever is longer (they overlap), plus the command line and the EOT exchange on the wire.
double BoundSeconds(int blocks, std::size_t commandBytes) {
  const double perBlock = std::max(0.100, WireSeconds(1029 + 1));
  return blocks * perBlock + WireSeconds(commandBytes) + WireSeconds(2);
}

// What this machine charges for nothing but the sender's unavoidable wake-ups: one 100 ms
// wait per block. On a virtual machine each wake-up costs tens of microseconds of CPU.
double IdleWakeupCpuSeconds(int blocks) {
  const double cpu0 = CpuSeconds();
  for (int i = 0; i < blocks; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return CpuSeconds() - cpu0;
}

struct Printer {
  pid_t pid = -1;
  std::string path;
};

Printer StartPrinter() {
  Printer printer;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return printer;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> args{QUILLON_VPRINTER_PATH, "--pace", "--baud", std::to_string(kBaud)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = ::posix_spawn(&printer.pid, QUILLON_VPRINTER_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    printer.pid = -1;
    return printer;
  }
  std::string line;
  while (line.find('\n') == std::string::npos) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (const auto end = line.find('\n'); end != std::string::npos) printer.path = line.substr(0, end);
  return printer;
}

void StopPrinter(const Printer& printer) {
  if (printer.pid <= 0) return;
  ::kill(printer.pid, SIGTERM);
  int status = 0;
  ::waitpid(printer.pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillon;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

  auto pack = std::make_shared<std::vector<std::uint8_t>>(kPackBytes);
  for (std::size_t i = 0; i < kPackBytes; ++i) (*pack)[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const int blocks = ExpectedBlockCount(kPackBytes);
  const std::size_t commandBytes = std::string("+DOWNLOAD FONT:").size() + std::string(kPackName).size() + 2;
  const double bound = BoundSeconds(blocks, commandBytes);
  const double mib = static_cast<double>(kPackBytes) / (1024.0 * 1024.0);

  std::printf("transfer: %zu bytes, %d blocks, %u baud, bound %.3f s\n", kPackBytes, blocks, kBaud, bound);
  int failures = 0;
  for (int run = 0; run < runs; ++run) {
    const Printer printer = StartPrinter();
    if (printer.path.empty()) {
      std::fprintf(stderr, "quillon-vprinter did not start\n");
      StopPrinter(printer);
      return 1;
    }
    DesktopLink desk;
    desk.SetSerialPath(printer.path);
    desk.SetBaud(kBaud);
    // Opened before timing starts: the bound is about the transfer, not about opening a port.
    if (!desk.Open()) {
      std::fprintf(stderr, "cannot open %s\n", printer.path.c_str());
      StopPrinter(printer);
      return 1;
    }

    std::promise<DownloadOutcome> ended;
    DownloadJob job;
    job.link = &desk;
    job.image = pack;
    job.expectedBlocks = blocks;
    job.langFileName = kPackName;
    job.onDone = [&ended](const DownloadOutcome& outcome) { ended.set_value(outcome); };
    auto outcome = ended.get_future();

    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    StartDownload(DownloadKind::LangPack, std::move(job));
    const DownloadOutcome result = outcome.get();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    WaitForDownloadsToEnd(5000);
    desk.Close();
    StopPrinter(printer);

    if (!result.Done()) ++failures;
    std::printf("run %d: %s  elapsed %.3f s  elapsed/bound %.4f  cpu %.4f s  cpu/MiB %.4f s\n", run + 1,
                result.Done() ? "ok" : result.message.c_str(), elapsed, elapsed / bound, cpu, cpu / mib);
  }
  const double idle = IdleWakeupCpuSeconds(blocks);
  std::printf("reference: %d bare 100 ms sleeps cost %.4f s cpu here (%.4f s per MiB of this pack)\n", blocks, idle,
              idle / mib);
  std::printf("goals: elapsed/bound <= 1.05, cpu <= 0.05 s per MiB\n");
  return failures == 0 ? 0 : 1;
}
