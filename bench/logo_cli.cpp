// Whole-process timings of quillon-cli logo convert against ImageMagick's convert doing the same
// job, run in turn (ours, theirs, ours, ...) so that a change in the machine's speed hits both:
//   1. a 640 x 2000 24-bit BMP at the printer's width, thresholded (the logo as it always was);
//   2. a 1600 x 5000 photo-like PNG scaled to 640 and dithered with Floyd-Steinberg.
// Also the start-up alone: quillon-cli --help. Each figure is the median of the runs, CPU time
// (user + system, from the kernel's accounting of the child) and wall time.
// Usage: bench_logo_cli [RUNS]   (needs ImageMagick's convert on PATH)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Timing {
  double cpu = 0;
  double wall = 0;
};

// Runs a command to its end with its output thrown away; exits on failure.
Timing Run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Timing t;
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto seconds = [](const timeval& v) { return static_cast<double>(v.tv_sec) + v.tv_usec / 1e6; };
  t.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  return t;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Compare(const char* title, const std::vector<std::string>& ours, const std::vector<std::string>& theirs,
             int runs) {
  Run(ours), Run(theirs);  // warm the page cache and the libraries
  std::vector<double> cpuA, cpuB, wallA, wallB, cpuRatio, wallRatio;
  for (int i = 0; i < runs; ++i) {
    const Timing a = Run(ours), b = Run(theirs);
    cpuA.push_back(a.cpu), cpuB.push_back(b.cpu), wallA.push_back(a.wall), wallB.push_back(b.wall);
    cpuRatio.push_back(b.cpu / std::max(a.cpu, 1e-6)), wallRatio.push_back(b.wall / a.wall);
  }
  std::printf(
      "%s\n  quillon-cli   cpu %7.1f ms  wall %7.1f ms\n  ImageMagick   cpu %7.1f ms  wall %7.1f ms\n"
      "  ImageMagick / quillon-cli, median of pairs: cpu %.1fx  wall %.1fx\n",
      title, 1e3 * Median(cpuA), 1e3 * Median(wallA), 1e3 * Median(cpuB), 1e3 * Median(wallB), Median(cpuRatio),
      Median(wallRatio));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const auto dir = std::filesystem::temp_directory_path() / ("quillon-bench-logo-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string bmp = (dir / "logo.bmp").string(), png = (dir / "photo.png").string();
  const std::string raster = (dir / "out.raw").string();
  // A tall logo with tones across the threshold, and a photo-like picture: smooth shapes with
  // noise, which a PNG encoder squeezes about as much as a photo; 8 bits a channel, as cameras
  // and web pages write them.
  Run({"convert", "-size", "640x2000", "gradient:white-black", "-swirl", "200", "-type", "TrueColor", "-define",
       "bmp:format=bmp3", bmp});
  Run({"convert", "-size", "1600x5000", "-seed", "7", "plasma:fractal", "-attenuate", "0.3", "+noise", "Gaussian",
       "-depth", "8", png});
  double load[3] = {};
  if (::getloadavg(load, 3) == 3) std::printf("load average at the start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);

  const std::string cli = QUILLON_CLI_PATH;
  Compare("640 x 2000 24-bit BMP, threshold (logo convert vs convert -grayscale Average -threshold 42620 pbm:)",
          {cli, "logo", "convert", bmp, "-o", raster},
          {"convert", bmp, "-grayscale", "Average", "-threshold", "42620", "pbm:/dev/null"}, runs);
  Compare(
      "1600 x 5000 PNG to 640 wide, Floyd-Steinberg (vs convert -resize 640x -colorspace Gray -dither "
      "FloydSteinberg -monochrome pbm:)",
      {cli, "logo", "convert", png, "-o", raster, "--width", "640", "--dither", "floyd-steinberg"},
      {"convert", png, "-resize", "640x", "-colorspace", "Gray", "-dither", "FloydSteinberg", "-monochrome",
       "pbm:/dev/null"},
      runs);
  Compare("start-up: quillon-cli --help (vs convert -version)", {cli, "--help"}, {"convert", "-version"}, runs);
  std::filesystem::remove_all(dir);
  return 0;
}
