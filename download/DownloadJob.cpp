#include "download/DownloadJob.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "app/UserInterface.h"
#include "download/BlockSender.h"
#include "ports/PortRegistry.h"
#include "ports/SerialPort.h"
#include "protocol/CommandValue.h"
#include "protocol/Commands.h"
#include "protocol/LogLine.h"

namespace quillon {
namespace {

constexpr const char* kOpenFailedUpgrade = "Can not open IO Port，failed to upgrade!";
constexpr const char* kOpenFailedLogo = "Can not open IO Port，failed to Download logo!";
constexpr const char* kDownloadError = "Download Error!";

// Printers in upgrade mode listen at this rate, whatever they were set to before.
constexpr std::uint32_t kUpgradeBaudRate = 115200;
constexpr const char* kReopenAtUpgradeRate =
    "The serial link runs at %u baud: reopening it at %u for the firmware download.";

// Whatever a link needs before the transfer, once it is open; false when it cannot be had.
using LinkCheck = bool (*)();

struct JobKind {
  const char* openFailure;
  const char* successFormat;
  bool resetBarOnFailure;
  LinkCheck prepareLink;  // may be null
};

// A serial link left open at another rate by earlier work would garble every block: the
// printer in upgrade mode only hears 115200.
bool LinkAtUpgradeRate() {
  if (g_nPortKind != PORT_COMM || !g_pSerialPort || !g_pSerialPort->IsOpen()) return true;
  const std::uint32_t rate = g_pSerialPort->CurrentBaud();
  if (rate == kUpgradeBaudRate) return true;
  char text[128];
  std::snprintf(text, sizeof text, kReopenAtUpgradeRate, static_cast<unsigned>(rate),
                static_cast<unsigned>(kUpgradeBaudRate));
  AppendLogLine(text);
  g_nBaudRate = kUpgradeBaudRate;
  ClosePort();
  if (!OpenSerialPort(g_nComPort, g_nBaudRate)) return false;
  Ui().PostMainMessage(WM_BAUD_CHANGED, g_nBaudRate);
  return true;
}

constexpr JobKind kLangPack{kOpenFailedUpgrade, "download OK! Transmit %d bytes.", true, nullptr};
constexpr JobKind kFirmware{kOpenFailedUpgrade, "Bin file download OK! Transmit %d bytes.", false,
                            LinkAtUpgradeRate};
constexpr JobKind kLogo{kOpenFailedLogo, "download OK! Transmit %d bytes.", true, nullptr};

// A transfer that failed and left the link closed lost it: the sender closes a serial link
// whose read or write failed, and the other links mark themselves closed when they drop.
bool LinkClosed() {
  CVirtualPort* port = g_pActivePort;
  return !port || !port->IsOpen();
}

std::string Format(const char* format, int a, int b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

int RunJob(const JobKind& kind, const DownloadJob& job, const std::string& commandLine,
           const std::atomic<bool>* cancel) {
  DownloadOutcome outcome;
  auto fail = [&] {
    AppendLogLine(kDownloadError);
    if (kind.resetBarOnFailure && job.progress) job.progress->SetPos(0);
    outcome.message = kDownloadError;
  };
  try {
    if (!OpenActivePort() || (kind.prepareLink && !kind.prepareLink())) {
      Ui().ShowMessage(kind.openFailure);
      outcome.message = kind.openFailure;
      if (job.onDone) job.onDone(outcome);
      return -1;
    }
    outcome.linkOpened = true;
    const std::uint8_t* bytes = job.image ? job.image->data() : nullptr;
    const std::size_t size = job.image ? job.image->size() : 0;
    if (size > static_cast<std::size_t>(INT_MAX)) {
      fail();
    } else {
      const int length = static_cast<int>(size);
      // The line is logged here and written by the sender, after its opening purges.
      if (!commandLine.empty()) AppendLogLine(commandLine);
      outcome.sendResult = SendBlocks(bytes, length, job.progress.get(), cancel, commandLine);
      if (outcome.sendResult == job.expectedBlocks) {
        outcome.success = true;
        outcome.message = Format(kind.successFormat, length);
        AppendLogLine(outcome.message);
      } else {
        fail();
      }
    }
  } catch (const std::exception&) {
    // Whatever went wrong, the page still waits for the end of the job.
    outcome.success = false;
    fail();
  }
  if (!outcome.success) outcome.linkLost = LinkClosed();
  if (job.onDone) job.onDone(outcome);
  return 0;
}

}  // namespace

int ExpectedBlockCount(std::uint64_t length) {
  const std::uint64_t blocks = length / 1024 + 1;
  return blocks > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(blocks);
}

std::string LangFileNameProblem(const std::string& fileName) {
  const std::string name = std::filesystem::path(fileName).filename().string();
  return cmd::CommandValueProblem(cmd::kFontFileValue, name, cmd::DownloadFontLine(name));
}

int DownloadLangPackThread(const DownloadJob& job, const std::atomic<bool>* cancel) {
  // The printer wants the bare file name, never the folder it was loaded from.
  const std::string name = std::filesystem::path(job.langFileName).filename().string();
  if (const std::string problem = LangFileNameProblem(name); !problem.empty()) {
    // Refused before the link is touched: the name would end the line and run as commands.
    Ui().ShowMessage(problem);
    DownloadOutcome outcome;
    outcome.message = problem;
    outcome.refused = true;
    if (job.onDone) job.onDone(outcome);
    return -1;
  }
  return RunJob(kLangPack, job, cmd::DownloadFontLine(name), cancel);
}

int DownloadFirmwareThread(const DownloadJob& job, const std::atomic<bool>* cancel) {
  // The printer is already waiting in its upgrade mode: no announcement.
  return RunJob(kFirmware, job, std::string(), cancel);
}

int DownloadLogoThread(const DownloadJob& job, const std::atomic<bool>* cancel) {
  const int length = job.image ? static_cast<int>(job.image->size()) : 0;
  const std::string line = job.logoIndex > 0 ? Format("+DOWNLOAD LOGO:%d,%d\r\n", job.logoIndex, length)
                                             : Format("+DOWNLOAD LOGO:0,%d\r\n", length);
  return RunJob(kLogo, job, line, cancel);
}

}  // namespace quillon
