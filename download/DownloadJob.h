#pragma once
// The three download jobs (language pack, firmware, NV logo) and the worker each runs on. A
// page or a command fills a DownloadJob record with the link to use, starts it, and only
// observes it afterwards: progress through the bar, the end through the done callback.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/DownloadTexts.h"
#include "download/ProgressBar.h"
#include "ports/Link.h"

namespace quillon {

using ImageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// How a job ended.
enum class DownloadEnd {
  Done,           // the printer accepted every expected block and the end
  Refused,        // the job's own values were refused before the link was touched; its message was shown
  NotOpened,      // the link could not be opened; its message was shown, nothing was sent
  TooLarge,       // the image is larger than a transfer can carry; nothing was sent
  NoStart,        // the printer never asked for the data
  BlockRefused,   // the printer refused a block, or left it unanswered, 25 times
  NoEndAck,       // the printer did not acknowledge the end of the transfer
  Aborted,        // the printer cancelled, or a write failed, and the link is still open
  LinkLost,       // the transfer broke off and left the link closed
  Cancelled,      // the user cancelled; the printer got its CANs
  CountMismatch,  // the printer acknowledged the end after another number of blocks than sent
};

// What the done callback is handed.
struct DownloadOutcome {
  DownloadEnd end = DownloadEnd::NotOpened;
  int blocks = 0;       // the blocks the printer accepted, once it acknowledged the end
  std::string message;  // the job's last line: its success line, "Download Error!" or why it was refused
  bool Done() const { return end == DownloadEnd::Done; }
};

// How a transfer that returned sendResult (SendBlocks) ended, the link closed or not. The
// user's own cancel wins over a link dropped on the way out. Only a transfer that broke off
// can have lost its link: USB and Bluetooth links also close when a read times out, and then
// the printer's silence is what happened.
DownloadEnd TransferEnd(int sendResult, int expectedBlocks, bool linkClosed);

// Why a transfer ended without success, in a few plain words for a terminal or a report; null
// for an end that is no failure of the transfer (it succeeded, never started, or the printer
// counted otherwise).
const char* DownloadEndReason(DownloadEnd end);

struct DownloadJob {
  // The link the job opens and sends over; it must outlive the job (whoever starts a job
  // waits for it before the link goes).
  Link* link = nullptr;
  // Shared so the bytes outlive the job whatever the page loads meanwhile; null = empty.
  ImageBytes image;
  // What SendBlocks returns on success; fill it with ExpectedBlockCount(image length).
  int expectedBlocks = 1;
  std::shared_ptr<ProgressBar> progress;  // may be null
  std::string langFileName;               // language pack: sent without its directory
  int logoIndex = 0;                      // logo: index in the Logo No. list, -1 = none chosen
  // Firmware: the rate the link had before it was set to the upgrade rate; the job puts the
  // link back to it at its end, whatever the outcome. 0 leaves the rate as the job left it.
  std::uint32_t restoreBaud = 0;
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
// far as the transfer, -1 when the link failed to open or the job was refused. The link's
// cancel flag stops the transfer.
int DownloadLangPackThread(const DownloadJob& job);
int DownloadFirmwareThread(const DownloadJob& job);
int DownloadLogoThread(const DownloadJob& job);

enum class DownloadKind { LangPack, Firmware, Logo };

// Printers in upgrade mode listen at this rate only, whatever they were set to before: every
// sender of firmware sets its link to it.
inline constexpr std::uint32_t kUpgradeBaudRate = 115200;

// Names one started job; 0 is no job.
using DownloadId = std::uint64_t;

// Shown (and nothing sent, no done callback) when a job is started on a link where another runs.
inline constexpr const char* kDownloadBusyMessage = texts::kDownloadBusy;

// Starts the job on a worker thread of its own, which holds the claim on its link
// (ports/LinkClaim.h) from here until just before its done callback: meanwhile every other
// user of that link is refused. Jobs on different links run side by side. Returns the job's
// id, or 0 after showing, through the link's seam, why it was refused (kDownloadBusyMessage
// while another transfer runs on the link); a refused job's done callback is never called.
// For the firmware job the caller sets the link's rate to 115200 first, as the page does.
DownloadId StartDownload(DownloadKind kind, DownloadJob job);

// True from a successful StartDownload on this link until the job gives the link back.
bool IsDownloadRunning(Link& link);

// Asks the transfer on the link to stop at the next block boundary: it writes three CAN
// bytes and the job ends as a failed download. Async-signal-safe (a lock-free atomic
// store), so a SIGINT handler may call it.
void RequestCancel(Link& link);

// Wait until no worker thread is left, or until that job's worker has ended (its done
// callback has returned and it holds nothing); false on time-out. For shutdown and tests;
// never call them from inside a done callback.
bool WaitForDownloadsToEnd(int timeoutMs);
bool WaitForDownloadToEnd(DownloadId id, int timeoutMs);

}  // namespace quillon
