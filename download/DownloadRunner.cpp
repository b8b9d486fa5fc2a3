// The one worker slot for downloads: a single transfer may use the port and the read
// time-out flag at a time, so a second start is refused rather than queued. The worker holds
// the claim on the link for as long as the job may touch it.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "app/UserInterface.h"
#include "download/DownloadJob.h"
#include "ports/PortRegistry.h"

namespace quillon {
namespace {

std::mutex g_slotMutex;
std::condition_variable g_slotChanged;
DownloadId g_slotJob = 0;  // the job that holds the slot; 0 while it is free
DownloadId g_lastJob = 0;
std::set<DownloadId> g_liveWorkers;

std::atomic<bool> g_cancel{false};
static_assert(std::atomic<bool>::is_always_lock_free, "RequestCancel must be callable from a signal handler");

// A job's end frees the slot only while the slot is still its own: by the time an old
// worker gets here, its done callback may already have started the next job.
void ReleaseSlot(DownloadId id) {
  std::lock_guard<std::mutex> lock(g_slotMutex);
  if (g_slotJob == id) g_slotJob = 0;
  g_slotChanged.notify_all();
}

void WorkerEnded(DownloadId id) {
  std::lock_guard<std::mutex> lock(g_slotMutex);
  if (g_slotJob == id) g_slotJob = 0;
  g_liveWorkers.erase(id);
  g_slotChanged.notify_all();
}

struct Worker {
  DownloadId id;
  DownloadKind kind;
  DownloadJob job;
  LinkClaim claim;
};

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

DownloadId StartDownload(DownloadKind kind, DownloadJob job) {
  DownloadId id = 0;
  {
    std::unique_lock<std::mutex> lock(g_slotMutex);
    if (g_slotJob != 0) {
      lock.unlock();
      Ui().ShowMessage(kDownloadBusyMessage);
      return 0;
    }
    id = g_slotJob = ++g_lastJob;
    g_liveWorkers.insert(id);
    g_cancel = false;
  }
  // Taken here, not on the worker: from this moment nobody else may use the link, not even
  // in the instant before the worker runs.
  const char* refusal = nullptr;
  LinkClaim claim = ClaimLink(&refusal);
  if (!claim) {
    WorkerEnded(id);
    Ui().ShowMessage(refusal);
    return 0;
  }

  auto worker = std::make_unique<Worker>(Worker{id, kind, std::move(job), std::move(claim)});
  // Give the link and the slot back before the page hears of the end, so that its done
  // handler may use the link or start the next download at once.
  worker->job.onDone = [w = worker.get(), done = std::move(worker->job.onDone)](const DownloadOutcome& outcome) {
    w->claim.Release();
    ReleaseSlot(w->id);
    if (done) done(outcome);
  };
  try {
    std::thread([worker = std::move(worker)]() mutable {
      worker->claim.BindToThisThread();
      RunBody(worker->kind, worker->job);
      const DownloadId ended = worker->id;
      // Nothing of the job (image, bar, callback, claim) may outlive the worker's own record.
      worker.reset();
      WorkerEnded(ended);
    }).detach();
  } catch (const std::system_error&) {
    // The thread never ran; its record, with the claim, went with the failed start.
    WorkerEnded(id);
    Ui().ShowMessage("No worker thread could be started for the download.");
    return 0;
  }
  return id;
}

bool IsDownloadRunning() {
  std::lock_guard<std::mutex> lock(g_slotMutex);
  return g_slotJob != 0;
}

void RequestCancel() { g_cancel.store(true, std::memory_order_relaxed); }

bool WaitForDownloadsToEnd(int timeoutMs) {
  std::unique_lock<std::mutex> lock(g_slotMutex);
  return g_slotChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_liveWorkers.empty(); });
}

bool WaitForDownloadToEnd(DownloadId id, int timeoutMs) {
  std::unique_lock<std::mutex> lock(g_slotMutex);
  return g_slotChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [id] { return g_liveWorkers.count(id) == 0; });
}

}  // namespace quillon
