// quillon-cli download font|firmware FILE: the upgrade page's language pack and firmware
// downloads, with a progress display on stderr and Ctrl-C to cancel.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>

#include "base/FileNames.h"
#include "base/TextFormat.h"
#include "cli/CliContext.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "cli/DownloadRun.h"
#include "cli/InterruptHandler.h"
#include "cli/LinkOpen.h"
#include "download/BlockSender.h"
#include "download/DownloadJob.h"
#include "download/PackFile.h"
#include "download/TransferPace.h"

namespace quillon::cli {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A bar redrawn in place on a terminal; a line per tenth of the transfer elsewhere (logs, CI).
class TerminalProgress : public ProgressBar {
 public:
  explicit TerminalProgress(std::uint64_t totalBytes) : pace_(totalBytes), tty_(::isatty(STDERR_FILENO)) {}

  void SetRange(int lo, int hi) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lo_ = lo;
    hi_ = hi;
  }

  void SetPos(int pos) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pos <= lo_ || hi_ <= lo_) return;  // the reset after a failure: the outcome says it
    pace_.BlockAccepted(pos, SteadyClock::now());
    const int percent = static_cast<int>(100LL * (pos - lo_) / (hi_ - lo_));
    const std::string rate = FormatRate(pace_.BytesPerSecond());
    char line[160];
    if (tty_) {
      const int width = 30;
      const int filled = width * percent / 100;
      std::string bar(static_cast<std::size_t>(filled), '#');
      bar.append(static_cast<std::size_t>(width - filled), '.');
      std::snprintf(line, sizeof line, texts::kProgressBarFormat, bar.c_str(), percent, pos, hi_, rate.c_str(),
                    FormatTimeLeft(pace_.TimeLeft()).c_str());
      std::cerr << line << std::flush;
      drawn_ = true;
    } else {
      const int tenth = percent / 10;
      if (tenth <= lastTenth_) return;
      lastTenth_ = tenth;
      std::snprintf(line, sizeof line, texts::kProgressLineFormat, percent, pos, hi_, rate.c_str());
      std::cerr << line << std::endl;
    }
  }

  // Ends the bar's line so that what follows starts on a fresh one.
  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (drawn_) std::cerr << std::endl;
    drawn_ = false;
  }

 private:
  std::mutex mutex_;
  TransferPace pace_;
  bool tty_;
  int lo_ = 0, hi_ = 0;
  int lastTenth_ = 0;
  bool drawn_ = false;
};

// The cancel flag of the link the running transfer uses, for the signal handler.
std::atomic<std::atomic<bool>*> g_interruptCancels{nullptr};

// Ctrl-C asks the transfer to stop (its CANs tell the printer); a second one ends the program.
void OnInterrupt(int) {
  if (std::atomic<bool>* cancel = g_interruptCancels.load()) cancel->store(true, std::memory_order_relaxed);
}

}  // namespace

int RunDownloadJob(DownloadKind kind, DownloadJob job) {
  Link& link = *job.link;
  const std::uint64_t size = job.image ? job.image->size() : 0;
  auto progress = std::make_shared<TerminalProgress>(size);
  job.expectedBlocks = ExpectedBlockCount(size);
  progress->SetRange(0, job.expectedBlocks);
  job.progress = progress;
  std::promise<DownloadOutcome> ended;
  job.onDone = [&ended](const DownloadOutcome& outcome) { ended.set_value(outcome); };
  auto outcome = ended.get_future();

  g_interruptCancels = &link.Cancel();
  DownloadOutcome result;
  {
    ScopedInterruptHandler interrupt(OnInterrupt);
    const DownloadId id = StartDownload(kind, std::move(job));
    if (!id) {
      g_interruptCancels = nullptr;
      return 1;
    }
    result = outcome.get();
    WaitForDownloadToEnd(id, 5000);
  }
  g_interruptCancels = nullptr;
  progress->Finish();

  switch (result.end) {
    case DownloadEnd::Done: std::cout << result.message << std::endl; return 0;
    case DownloadEnd::Refused: return 1;  // the job has shown why
    case DownloadEnd::NotOpened:
      // The job has shown its own message; the link's says why.
      if (const std::string why = LinkOpenFailure(link); !why.empty()) std::cerr << why << std::endl;
      return 1;
    default:
      std::cerr << result.message;
      if (const char* why = DownloadEndReason(result.end)) std::cerr << FormatText(texts::kFailureReasonFormat, why);
      std::cerr << std::endl;
      return 1;
  }
}

namespace {

int RunDownload(CliContext& ctx, DownloadKind kind, const std::string& file) {
  // The file first: one that cannot be sent never takes the printer's time.
  ImageBytes bytes;
  if (const std::string refusal = LoadPackFile(file, kind, bytes); !refusal.empty()) {
    std::cerr << refusal << std::endl;
    return 1;
  }
  Link* link = ctx.PrepareLink();
  if (!link) return 1;
  if (kind == DownloadKind::Firmware) link->SetBaud(kUpgradeBaudRate);

  DownloadJob job;
  job.link = link;
  job.image = bytes;
  job.langFileName = Utf8FileName(file);
  return RunDownloadJob(kind, std::move(job));
}

}  // namespace

void SetUpDownloadCommand(CLI::App& app, CliContext& ctx) {
  auto* download = app.add_subcommand("download", "Send a language pack, a firmware image or a logo to the printer");
  download->require_subcommand(1);

  static std::string fontFile;
  auto* font = download->add_subcommand("font", "Send a language pack (the printer's second print language)");
  font->add_option("FILE", fontFile, "Language pack file")->required();
  font->callback([&ctx] { ctx.exitCode = RunDownload(ctx, DownloadKind::LangPack, fontFile); });

  static std::string firmwareFile;
  auto* firmware = download->add_subcommand(
      "firmware", "Send a firmware image; switch the printer on with Feed held first (upgrade mode), 115200 baud");
  firmware->add_option("FILE", firmwareFile, "Firmware image (*.bin)")->required();
  firmware->callback([&ctx] { ctx.exitCode = RunDownload(ctx, DownloadKind::Firmware, firmwareFile); });
}

}  // namespace quillon::cli
