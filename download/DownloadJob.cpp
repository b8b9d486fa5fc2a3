#include "download/DownloadJob.h"

#include <climits>
#include <cstdio>
#include <exception>

#include "base/FileNames.h"
#include "base/LogLine.h"
#include "base/UserInterface.h"
#include "download/BlockSender.h"
#include "download/DownloadTexts.h"
#include "ports/Link.h"
#include "ports/VirtualPort.h"
#include "protocol/CommandValue.h"
#include "protocol/Commands.h"

namespace quillon {
namespace {

using texts::kDownloadError;

// Whatever a link needs before the transfer, once it is open; false when it cannot be had.
using LinkCheck = bool (*)(Link&);

struct JobKind {
  const char* openFailure;
  const char* successFormat;
  bool resetBarOnFailure;
  LinkCheck prepareLink;  // may be null
};

// A serial link left open at another rate by earlier work would garble every block: the
// printer in upgrade mode only hears 115200.
bool LinkAtUpgradeRate(Link& link) {
  CVirtualPort* port = link.Port();
  if (link.Kind() != PORT_COMM || !port || !port->IsOpen()) return true;
  LineSettings line;
  port->GetLineSettings(line);
  if (line.BaudRate == kUpgradeBaudRate) return true;
  char text[128];
  std::snprintf(text, sizeof text, texts::kReopenAtUpgradeRate, static_cast<unsigned>(line.BaudRate),
                static_cast<unsigned>(kUpgradeBaudRate));
  link.Trace(text);
  link.SetBaud(kUpgradeBaudRate);
  link.Close();
  if (!link.Open()) return false;
  link.Ui().PostMainMessage(WM_BAUD_CHANGED, kUpgradeBaudRate);
  return true;
}

// After a firmware attempt the printer is back in its normal mode at the rate it was set to:
// a link left at the upgrade rate would garble every later console line and Set.
void RestoreLinkRate(Link& link, std::uint32_t baud) {
  if (baud == 0 || link.Kind() != PORT_COMM) return;
  CVirtualPort* port = link.Port();
  LineSettings line;
  const bool open = port && port->IsOpen();
  if (open) port->GetLineSettings(line);
  if (link.Baud() == baud && (!open || line.BaudRate == baud)) return;
  link.SetBaud(baud);
  if (open && line.BaudRate != baud) {
    link.Close();
    link.Open();
  }
  char text[160];
  std::snprintf(text, sizeof text, texts::kRateRestored, static_cast<unsigned>(baud));
  link.Trace(text);
  link.Ui().PostMainMessage(WM_BAUD_CHANGED, baud);
}

constexpr JobKind kLangPack{texts::kOpenFailedUpgrade, texts::kPackDownloaded, true, nullptr};
constexpr JobKind kFirmware{texts::kOpenFailedUpgrade, texts::kFirmwareDownloaded, false, LinkAtUpgradeRate};
constexpr JobKind kLogo{texts::kOpenFailedLogo, texts::kPackDownloaded, true, nullptr};

// A transfer that failed and left the link closed lost it: the sender closes a serial link
// whose read or write failed, and the other links mark themselves closed when they drop.
bool LinkClosed(const Link& link) {
  CVirtualPort* port = link.Port();
  return !port || !port->IsOpen();
}

std::string Format(const char* format, int a, int b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

int RunJob(const JobKind& kind, const DownloadJob& job, const std::string& commandLine) {
  Link& link = *job.link;
  DownloadOutcome outcome;
  auto finish = [&](int result) {
    try {
      RestoreLinkRate(link, job.restoreBaud);
    } catch (const std::exception&) {
      // The link stays closed; the next action opens it at the restored rate.
    }
    if (job.onDone) job.onDone(outcome);
    return result;
  };
  auto fail = [&](DownloadEnd end) {
    link.Trace(kDownloadError);
    if (kind.resetBarOnFailure && job.progress) job.progress->SetPos(0);
    outcome.end = end;
    outcome.message = kDownloadError;
  };
  try {
    if (!link.Open() || (kind.prepareLink && !kind.prepareLink(link))) {
      link.Ui().ShowMessage(kind.openFailure);
      outcome.end = DownloadEnd::NotOpened;
      outcome.message = kind.openFailure;
      return finish(-1);
    }
    const std::uint8_t* bytes = job.image ? job.image->data() : nullptr;
    const std::size_t size = job.image ? job.image->size() : 0;
    if (size > static_cast<std::size_t>(INT_MAX)) {
      fail(DownloadEnd::TooLarge);
    } else {
      const int length = static_cast<int>(size);
      // The line is logged here and written by the sender, after its opening purges.
      if (!commandLine.empty()) link.Trace(commandLine);
      const int sent = SendBlocks(link, bytes, length, job.progress.get(), commandLine);
      if (sent > 0) outcome.blocks = sent;
      if (const DownloadEnd end = TransferEnd(sent, job.expectedBlocks, LinkClosed(link)); end == DownloadEnd::Done) {
        outcome.end = end;
        outcome.message = Format(kind.successFormat, length);
        link.Trace(outcome.message);
      } else {
        fail(end);
      }
    }
  } catch (const std::exception&) {
    // Whatever went wrong, the page still waits for the end of the job.
    fail(LinkClosed(link) ? DownloadEnd::LinkLost : DownloadEnd::Aborted);
  }
  return finish(0);
}

}  // namespace

DownloadEnd TransferEnd(int sendResult, int expectedBlocks, bool linkClosed) {
  if (sendResult == expectedBlocks) return DownloadEnd::Done;
  switch (sendResult) {
    case kSendNoStart: return DownloadEnd::NoStart;
    case kSendBlockRefused: return DownloadEnd::BlockRefused;
    case kSendNoEotAck: return DownloadEnd::NoEndAck;
    case kSendCancelled: return DownloadEnd::Cancelled;
    case kSendAborted: return linkClosed ? DownloadEnd::LinkLost : DownloadEnd::Aborted;
    default: return sendResult > 0 ? DownloadEnd::CountMismatch : DownloadEnd::Aborted;
  }
}

const char* DownloadEndReason(DownloadEnd end) {
  switch (end) {
    case DownloadEnd::Aborted: return texts::kSendAbortedReason;
    case DownloadEnd::LinkLost: return texts::kSendLinkLostReason;
    case DownloadEnd::NoStart: return texts::kSendNoStartReason;
    case DownloadEnd::BlockRefused: return texts::kSendBlockRefusedReason;
    case DownloadEnd::NoEndAck: return texts::kSendNoEotAckReason;
    case DownloadEnd::Cancelled: return texts::kSendCancelledReason;
    default: return nullptr;
  }
}

int ExpectedBlockCount(std::uint64_t length) {
  const std::uint64_t blocks = length / 1024 + 1;
  return blocks > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(blocks);
}

std::string LangFileNameProblem(const std::string& fileName) {
  const std::string name = Utf8FileName(fileName);
  return cmd::CommandValueProblem(cmd::kFontFileValue, name, cmd::DownloadFontLine(name));
}

int DownloadLangPackThread(const DownloadJob& job) {
  // The printer wants the bare file name, never the folder it was loaded from.
  const std::string name = Utf8FileName(job.langFileName);
  if (const std::string problem = LangFileNameProblem(name); !problem.empty()) {
    // Refused before the link is touched: the name would end the line and run as commands.
    job.link->Ui().ShowMessage(problem);
    DownloadOutcome outcome;
    outcome.end = DownloadEnd::Refused;
    outcome.message = problem;
    if (job.onDone) job.onDone(outcome);
    return -1;
  }
  return RunJob(kLangPack, job, cmd::DownloadFontLine(name));
}

int DownloadFirmwareThread(const DownloadJob& job) {
  // The printer is already waiting in its upgrade mode: no announcement.
  return RunJob(kFirmware, job, std::string());
}

int DownloadLogoThread(const DownloadJob& job) {
  const int length = job.image ? static_cast<int>(job.image->size()) : 0;
  // The Logo No. list's index goes on the wire; index 0 and no choice both ask for slot 0.
  const std::string line = cmd::DownloadLogoLine(job.logoIndex, static_cast<std::size_t>(length));
  return RunJob(kLogo, job, line);
}

}  // namespace quillon
