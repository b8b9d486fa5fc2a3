// quillon-cli provision on 1 and then 8 paced virtual printers (each its own process on its
// own pty, answering at 115200 wire speed) with a shop plan: name and PIN, bold, a 3000-byte
// language pack, a 384 x 120 logo and a self-test. Prints, as the median of the runs, the wall
// time of each, their ratio, and the CLI's CPU time (user + system, from the kernel's
// accounting of the child) as a share of one core over the run.
// Usage: bench_provision [RUNS]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// A virtual printer program on a pty of its own, for the life of the object.
class Printer {
 public:
  // Returns only once the program has printed the first line of its standard output, the pty's
  // path, so a finished object always has a port to offer.
  Printer() {
    int out[2];
    if (::pipe(out) != 0) Fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Writable arrays rather than literals, since posix_spawn takes its arguments as char*.
    char program[] = QUILLON_VPRINTER_PATH;
    char pace[] = "--pace";
    char* argv[] = {program, pace, nullptr};
    if (::posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) Fail("cannot start the virtual printer");
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Reads a byte at a time up to the newline. If the program exits first, the read sees end of
    // file, which it can do only because the parent has just closed its own copy of the write end.
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
    ::close(out[0]);
    if (path_.empty()) Fail("the virtual printer named no pty");
  }
  // Waiting after the signal reaps the child, so none of this run's printers is still using the
  // processor when the next run starts.
  ~Printer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // The destructor signals and reaps pid_, so a copy would do both a second time for the same
  // process.
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  const std::string& Path() const { return path_; }

 private:
  pid_t pid_ = -1;
  std::string path_;
};

struct Timing {
  double cpu = 0;
  double wall = 0;
};

// Runs the CLI to its end with its output thrown away; the exit status alone tells whether the run
// counts.
Timing RunCli(const std::vector<std::string>& args) {
  std::vector<std::string> command{QUILLON_CLI_PATH};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of command, which must stay unchanged until the spawn.
  for (auto& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Started before the spawn, so the wall time includes the CLI's own start-up but not that of the
  // printers, which are already running.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) Fail("cannot start quillon-cli");
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // Filled by wait4 for this one child, which keeps the virtual printers' CPU out of the figure.
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Timing t;
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto seconds = [](const timeval& v) { return static_cast<double>(v.tv_sec) + v.tv_usec / 1e6; };
  t.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("quillon-cli provision failed");
  return t;
}

// The temporary stream closes at the end of the statement, so the bytes are flushed before the CLI
// opens the file.
void WriteFile(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A 24-bit BMP, black on its left quarter.
std::vector<char> Bmp(int width, int height) {
  // BMP rows are padded to a multiple of four bytes and none is added here, so width * 3 must
  // already be one: 384 gives 1152.
  const int stride = width * 3;
  const int size = 54 + stride * height;
  // Zeros serve both as the header fields not set below and as black pixels.
  std::vector<char> b(size, 0);
  // Little-endian, as BMP headers are: 54 is stored as the bytes 54, 0, 0, 0.
  const auto put32 = [&b](int at, int v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  b[26] = 1;
  b[28] = 24;
  // Whitens from a quarter of the width on: at 384, columns 96 to 383.
  for (int y = 0; y < height; ++y)
    for (int x = width / 4; x < width; ++x)
      for (int c = 0; c < 3; ++c) b[54 + y * stride + x * 3 + c] = static_cast<char>(0xFF);
  return b;
}

fs::path MakePlan() {
  const fs::path dir = fs::temp_directory_path() / ("quillon-bench-provision-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<char> pack(3000);
  // A fixed pattern, so each run sends the same bytes; the cast keeps the low eight bits, so i =
  // 37 gives 260 and stores 4.
  for (std::size_t i = 0; i < pack.size(); ++i) pack[i] = static_cast<char>(i * 7 + 1);
  WriteFile(dir / "lang.bin", pack);
  WriteFile(dir / "shop.bmp", Bmp(384, 120));
  std::ofstream(dir / "plan.ini") << "[set]\nname = SHOP-{n:03}\npin = 4321\nbold = on\n"
                                     "[font]\nfile = lang.bin\n[logo]\nfile = shop.bmp\nslot = 1\n[selftest]\n";
  return dir;
}

// The printers live until this returns: their start comes before RunCli's clock and their shutdown
// after it.
Timing Provision(const fs::path& plan, int printers) {
  std::vector<std::unique_ptr<Printer>> running;
  std::vector<std::string> args{"provision", plan.string()};
  for (int i = 0; i < printers; ++i) {
    running.push_back(std::make_unique<Printer>());
    args.insert(args.end(), {"--port", running.back()->Path()});
  }
  return RunCli(args);
}

// Needs at least one value. An even count takes the upper of the middle two: four runs give index
// 2.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, and max lifts that to one run, which Median relies
  // on.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path dir = MakePlan();
  // The runs' ledger, not the user's.
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  std::vector<double> wall1, wall8, cpu1, cpu8;
  for (int i = 0; i < runs; ++i) {
    // One and eight printers take turns, so a slow spell of the machine touches both series.
    const Timing one = Provision(dir / "plan.ini", 1);
    const Timing eight = Provision(dir / "plan.ini", 8);
    wall1.push_back(one.wall);
    cpu1.push_back(one.cpu);
    wall8.push_back(eight.wall);
    cpu8.push_back(eight.cpu);
    std::printf("run %d: 1 printer %.2f s (CLI %.3f s CPU), 8 printers %.2f s (CLI %.3f s CPU)\n", i + 1, one.wall,
                one.cpu, eight.wall, eight.cpu);
  }
  // With an error code, a failed clean-up does not throw and the results are still printed.
  std::error_code ec;
  fs::remove_all(dir, ec);
  const double w1 = Median(wall1), w8 = Median(wall8);
  std::printf("median of %d: 1 printer %.2f s, 8 printers %.2f s, ratio %.2fx (target at most 1.2x)\n", runs, w1, w8,
              w8 / w1);
  // For example, 0.2 s of CPU over 8 s of wall time prints 2.5 %.
  std::printf("CLI CPU over the run: 1 printer %.1f %%, 8 printers %.1f %% of one core (target under 5 %%)\n",
              100.0 * Median(cpu1) / w1, 100.0 * Median(cpu8) / w8);
  return 0;
}
