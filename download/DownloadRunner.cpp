// The worker of each download. A job holds the claim on its link for as long as it may touch
// it, so a second start on the same link is refused rather than queued; jobs on different
// links run side by side.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "base/UserInterface.h"
#include "download/DownloadJob.h"
#include "download/DownloadTexts.h"
#include "ports/Link.h"

namespace quillon {
namespace {

std::mutex g_workersMutex;
std::condition_variable g_workersChanged;
DownloadId g_lastJob = 0;
std::set<DownloadId> g_liveWorkers;

void WorkerEnded(DownloadId id) {
  std::lock_guard<std::mutex> lock(g_workersMutex);
  g_liveWorkers.erase(id);
  g_workersChanged.notify_all();
}

struct Worker {
  DownloadId id;
  DownloadKind kind;
  DownloadJob job;
  LinkClaim claim;
};

int RunBody(DownloadKind kind, const DownloadJob& job) {
  switch (kind) {
    case DownloadKind::LangPack: return DownloadLangPackThread(job);
    case DownloadKind::Firmware: return DownloadFirmwareThread(job);
    case DownloadKind::Logo: return DownloadLogoThread(job);
  }
  return -1;
}

}  // namespace

DownloadId StartDownload(DownloadKind kind, DownloadJob job) {
  if (!job.link) return 0;
  Link& link = *job.link;
  // Taken here, not on the worker: from this moment nobody else may use the link, not even
  // in the instant before the worker runs.
  ClaimRefusal refusal = ClaimRefusal::None;
  LinkClaim claim = ClaimLink(link, &refusal);
  if (!claim) {
    link.Ui().ShowMessage(refusal == ClaimRefusal::InUse ? kDownloadBusyMessage : ClaimRefusalText(refusal));
    return 0;
  }
  link.Cancel() = false;
  DownloadId id = 0;
  {
    std::lock_guard<std::mutex> lock(g_workersMutex);
    id = ++g_lastJob;
    g_liveWorkers.insert(id);
  }

  auto worker = std::make_unique<Worker>(Worker{id, kind, std::move(job), std::move(claim)});
  // Give the link back before the page hears of the end, so that its done handler may use
  // the link or start the next download at once. Only this job's claim is released: a newer
  // job on the link keeps its own.
  worker->job.onDone = [w = worker.get(), done = std::move(worker->job.onDone)](const DownloadOutcome& outcome) {
    w->claim.Release();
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
    link.Ui().ShowMessage(texts::kNoWorkerThread);
    return 0;
  }
  return id;
}

bool IsDownloadRunning(Link& link) { return link.Ownership().Claimed(); }

void RequestCancel(Link& link) { link.Cancel().store(true, std::memory_order_relaxed); }

bool WaitForDownloadsToEnd(int timeoutMs) {
  std::unique_lock<std::mutex> lock(g_workersMutex);
  return g_workersChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_liveWorkers.empty(); });
}

bool WaitForDownloadToEnd(DownloadId id, int timeoutMs) {
  std::unique_lock<std::mutex> lock(g_workersMutex);
  return g_workersChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [id] { return g_liveWorkers.count(id) == 0; });
}

}  // namespace quillon
