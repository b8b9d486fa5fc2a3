// The one worker slot for downloads: a single transfer may use the port and the read
// time-out flag at a time, so a second start is refused rather than queued.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/UserInterface.h"
#include "download/DownloadJob.h"

namespace quillon {
namespace {

std::mutex g_slotMutex;
std::condition_variable g_slotChanged;
bool g_busy = false;
int g_workers = 0;

std::atomic<bool> g_cancel{false};
static_assert(std::atomic<bool>::is_always_lock_free, "RequestCancel must be callable from a signal handler");

void ReleaseSlot() {
  std::lock_guard<std::mutex> lock(g_slotMutex);
  g_busy = false;
  g_slotChanged.notify_all();
}

void WorkerEnded() {
  std::lock_guard<std::mutex> lock(g_slotMutex);
  g_busy = false;
  --g_workers;
  g_slotChanged.notify_all();
}

int RunBody(DownloadKind kind, const DownloadJob& job) {
  switch (kind) {
    case DownloadKind::LangPack:
      return DownloadLangPackThread(job, &g_cancel);
    case DownloadKind::Firmware:
      return DownloadFirmwareThread(job, &g_cancel);
    case DownloadKind::Logo:
      return DownloadLogoThread(job, &g_cancel);
  }
  return -1;
}

}  // namespace

bool StartDownload(DownloadKind kind, DownloadJob job) {
  {
    std::unique_lock<std::mutex> lock(g_slotMutex);
    if (g_busy) {
      lock.unlock();
      Ui().ShowMessage(kDownloadBusyMessage);
      return false;
    }
    g_busy = true;
    ++g_workers;
    g_cancel = false;
  }
  // Free the slot before the page hears of the end, so its done handler may start the
  // next download at once.
  job.onDone = [done = std::move(job.onDone)](const DownloadOutcome& outcome) {
    ReleaseSlot();
    if (done) done(outcome);
  };
  auto owned = std::make_unique<DownloadJob>(std::move(job));
  try {
    std::thread([kind, owned = std::move(owned)]() mutable {
      RunBody(kind, *owned);
      // Nothing of the job (image, bar, callback) may outlive the worker's own count.
      owned.reset();
      WorkerEnded();
    }).detach();
  } catch (const std::system_error&) {
    WorkerEnded();
    Ui().ShowMessage("No worker thread could be started for the download.");
    return false;
  }
  return true;
}

bool IsDownloadRunning() {
  std::lock_guard<std::mutex> lock(g_slotMutex);
  return g_busy;
}

void RequestCancel() { g_cancel.store(true, std::memory_order_relaxed); }

bool WaitForDownloadsToEnd(int timeoutMs) {
  std::unique_lock<std::mutex> lock(g_slotMutex);
  return g_slotChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_workers == 0; });
}

}  // namespace quillon
