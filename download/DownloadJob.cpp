#include "download/DownloadJob.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/Clock.h"
#include "app/UserInterface.h"
#include "download/BlockSender.h"
#include "ports/PortRegistry.h"
#include "ports/SerialException.h"
#include "ports/VirtualPort.h"
#include "protocol/LogLine.h"

namespace quillon {
namespace {

constexpr const char* kOpenFailedUpgrade = "Can not open IO Port，failed to upgrade!";
constexpr const char* kOpenFailedLogo = "Can not open IO Port，failed to Download logo!";
constexpr const char* kDownloadError = "Download Error!";
constexpr int kKernelHandOverMs = 20;

struct JobKind {
  const char* openFailure;
  const char* successFormat;
  bool resetBarOnFailure;
};

constexpr JobKind kLangPack{kOpenFailedUpgrade, "download OK! Transmit %d bytes.", true};
constexpr JobKind kFirmware{kOpenFailedUpgrade, "Bin file download OK! Transmit %d bytes.", false};
constexpr JobKind kLogo{kOpenFailedLogo, "download OK! Transmit %d bytes.", true};

std::string Format(const char* format, int a, int b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The port may be half-broken after an exception: drop it, the next job reopens it.
void DropActivePort() {
  CVirtualPort* port = g_pActivePort;
  if (!port) return;
  try {
    port->CancelPendingIo();
  } catch (const CSerialException&) {
  }
  try {
    port->Close();
  } catch (const CSerialException&) {
  }
}

// The sender starts by purging what is still queued for sending, and a Linux write returns
// once the bytes are queued, not sent: let the command line leave before the transfer, or the
// printer may get half of it. Only the serial link purges.
void WaitUntilSent(int bytes) {
  CVirtualPort* port = g_pActivePort;
  if (!port || g_nPortKind != PORT_COMM) return;
  const int writeLimitMs = 100 * bytes + 1000;
  for (int waited = 0; waited < writeLimitMs; ++waited) {
    CommStatus status;
    port->GetCommStatus(status);
    if (status.cbOutQue == 0) break;
    clock::SleepMs(1);
  }
  // The queue count misses the byte in the shift register, and a pty hands bytes to its
  // master from a kernel work queue that a flush still reaches. Kernel time: not scaled.
  const std::uint32_t baud = g_nBaudRate > 0 ? g_nBaudRate : 9600;
  std::this_thread::sleep_for(std::chrono::milliseconds(10LL * bytes * 1000 / baud + kKernelHandOverMs));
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
    if (!OpenActivePort()) {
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
      bool announced = true;
      if (!commandLine.empty()) {
        AppendLogLine(commandLine);
        try {
          g_pActivePort->Write(commandLine.data(), static_cast<int>(commandLine.size()));
          WaitUntilSent(static_cast<int>(commandLine.size()));
        } catch (const CSerialException&) {
          DropActivePort();
          announced = false;
        }
      }
      if (!announced) {
        fail();
      } else {
        outcome.sendResult = SendBlocks(bytes, length, job.progress.get(), cancel);
        if (outcome.sendResult == job.expectedBlocks) {
          outcome.success = true;
          outcome.message = Format(kind.successFormat, length);
          AppendLogLine(outcome.message);
        } else {
          fail();
        }
      }
    }
  } catch (const std::exception&) {
    // Whatever went wrong, the page still waits for the end of the job.
    outcome.success = false;
    fail();
  }
  if (job.onDone) job.onDone(outcome);
  return 0;
}

}  // namespace

int ExpectedBlockCount(std::uint64_t length) {
  const std::uint64_t blocks = length / 1024 + 1;
  return blocks > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(blocks);
}

int DownloadLangPackThread(const DownloadJob& job, const std::atomic<bool>* cancel) {
  // The printer wants the bare file name, never the folder it was loaded from.
  const std::string name = std::filesystem::path(job.langFileName).filename().string();
  return RunJob(kLangPack, job, "+DOWNLOAD FONT:" + name + "\r\n", cancel);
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
