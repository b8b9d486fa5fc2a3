#include "download/ui/DownloadStatus.h"

#include <cstdio>

namespace quillon {

std::string DownloadWaitingText(DownloadKind kind) {
  return kind == DownloadKind::Firmware ? kWaitingFirmwareText : kWaitingText;
}

std::string DownloadRunningText(int totalBlocks, const TransferPace& pace) {
  char text[160];
  std::snprintf(text, sizeof text, "Block %d of %d, %s, %s left", pace.Blocks(), totalBlocks,
                FormatRate(pace.BytesPerSecond()).c_str(), FormatTimeLeft(pace.TimeLeft()).c_str());
  return text;
}

namespace {

std::string Cause(DownloadKind kind, const DownloadOutcome& outcome, int expectedBlocks) {
  switch (outcome.end) {
    case DownloadEnd::LinkLost: return kCauseLinkLost;
    case DownloadEnd::NoStart: return kind == DownloadKind::Firmware ? kCauseNoStartFirmware : kCauseNoStart;
    case DownloadEnd::BlockRefused: return kCauseBlockRefused;
    case DownloadEnd::NoEndAck: return kCauseNoEndAck;
    case DownloadEnd::TooLarge: return kCauseTooLarge;
    case DownloadEnd::CountMismatch: break;
    default: return kCausePrinterCancelled;
  }
  char text[96];
  std::snprintf(text, sizeof text, kCauseCountMismatch, outcome.blocks, expectedBlocks);
  return text;
}

}  // namespace

std::string DownloadEndText(DownloadKind kind, const DownloadOutcome& outcome, int expectedBlocks) {
  switch (outcome.end) {
    // Success, a link that would not open, a refused file name: the job's message says it all.
    case DownloadEnd::Done:
    case DownloadEnd::NotOpened:
    case DownloadEnd::Refused: return outcome.message;
    // A cancel by the user is no error, and says where each kind leaves the printer.
    case DownloadEnd::Cancelled:
      switch (kind) {
        case DownloadKind::Firmware: return kCancelledFirmwareText;
        case DownloadKind::LangPack: return kCancelledPackText;
        case DownloadKind::Logo: break;
      }
      return kCancelledLogoText;
    default: return outcome.message + " " + Cause(kind, outcome, expectedBlocks);
  }
}

}  // namespace quillon
