#pragma once
// The three download jobs (language pack, firmware, NV logo) and the one worker slot they
// run in. A page or a command fills a DownloadJob record, starts it, and only observes it
// afterwards: progress through the bar, the end through the done callback.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/ProgressBar.h"

namespace quillon {

using ImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// How a job ended, handed to the done callback.
struct DownloadOutcome {
  bool linkOpened = false;  // false: the link could not be opened or the job was refused; nothing was sent
  bool refused = false;     // the job's own values were refused before the link was touched
  int sendResult = 0;       // SendBlocks' result (0 when it never ran)
  bool success = false;     // the printer accepted every expected block and the end
  bool linkLost = false;    // a failed transfer left the link closed (USB, Bluetooth: also on a time-out)
  std::string message;      // the job's last line: its success line or "Download Error!"
};

struct DownloadJob {
  // Shared so the bytes outlive the job whatever the page loads meanwhile; null = empty.
  ImageBytes image;
  // What SendBlocks returns on success; fill it with ExpectedBlockCount(image length).
  int expectedBlocks = 1;
  std::shared_ptr<ProgressBar> progress;  // may be null
  std::string langFileName;               // language pack: sent without its directory
  int logoIndex = 0;                      // logo: index in the Logo No. list, -1 = none chosen
  // Stands for WM_DOWNLOAD_DONE: called once on every way out of a started job, after any
  // message box, from the worker thread.
  std::function<void(const DownloadOutcome&)> onDone;
};

// The number of blocks the sender really sends for an image of this length: one per full
// 1024 bytes plus the block that carries the end marker.
int ExpectedBlockCount(std::uint64_t length);

// Empty when the language pack's file name (its folder is dropped) may go into the
// "+DOWNLOAD FONT:" line; otherwise the message that refuses it.
std::string LangFileNameProblem(const std::string& fileName);

// Job bodies. Each runs the whole job on the calling thread and returns 0 when it got as
// far as the transfer, -1 when the link failed to open or the job was refused. `cancel` may be null.
int DownloadLangPackThread(const DownloadJob& job, const std::atomic<bool>* cancel = nullptr);
int DownloadFirmwareThread(const DownloadJob& job, const std::atomic<bool>* cancel = nullptr);
int DownloadLogoThread(const DownloadJob& job, const std::atomic<bool>* cancel = nullptr);

enum class DownloadKind { LangPack, Firmware, Logo };

// Names one started job; 0 is no job.
using DownloadId = std::uint64_t;

// Shown (and nothing sent, no done callback) when a job is started while another runs.
inline constexpr const char* kDownloadBusyMessage =
    "Another download is still running. Wait until it has ended, then start again.";

// Starts the job on a worker thread of its own, which holds the claim on the link
// (ports/LinkClaim.h) from here until just before its done callback: meanwhile every other
// user of the link is refused. Returns the job's id, or 0 after showing why it was refused
// (kDownloadBusyMessage while another transfer runs); a refused job's done callback is
// never called. For the firmware job the caller sets g_nBaudRate first, as the page does.
DownloadId StartDownload(DownloadKind kind, DownloadJob job);

// True from a successful StartDownload until the job is about to call its done callback.
bool IsDownloadRunning();

// Asks the running transfer to stop at the next block boundary: it writes three CAN bytes
// and the job ends as a failed download. Async-signal-safe (a lock-free atomic store), so a
// SIGINT handler may call it. Does nothing when no job runs.
void RequestCancel();

// Wait until no worker thread is left, or until that job's worker has ended (its done
// callback has returned and it holds nothing); false on time-out. For shutdown and tests;
// never call them from inside a done callback.
bool WaitForDownloadsToEnd(int timeoutMs);
bool WaitForDownloadToEnd(DownloadId id, int timeoutMs);

}  // namespace quillon
