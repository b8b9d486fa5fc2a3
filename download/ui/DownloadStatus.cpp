#include "download/ui/DownloadStatus.h"

#include <cstdio>

#include "download/BlockSender.h"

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
  // Only a transfer that broke off can have lost its link. USB and Bluetooth links also close
  // when a read times out, and then the printer's silence is the cause to tell.
  if (outcome.linkLost && outcome.sendResult == kSendAborted) return kCauseLinkLost;
  switch (outcome.sendResult) {
    case kSendNoStart: return kind == DownloadKind::Firmware ? kCauseNoStartFirmware : kCauseNoStart;
    case kSendBlockRefused: return kCauseBlockRefused;
    case kSendNoEotAck: return kCauseNoEndAck;
    case kSendAborted: return kCausePrinterCancelled;
    case 0: return kCauseTooLarge;
    default: break;
  }
  char text[96];
  std::snprintf(text, sizeof text, kCauseCountMismatch, outcome.sendResult, expectedBlocks);
  return text;
}

}  // namespace

std::string DownloadEndText(DownloadKind kind, const DownloadOutcome& outcome, int expectedBlocks) {
  // Success, a link that would not open, a refused file name: the job's message says it all.
  if (outcome.success || (!outcome.linkOpened && !outcome.linkLost)) return outcome.message;
  // The user's own cancel wins, even over a link dropped on the way out.
  if (outcome.sendResult == kSendCancelled) {
    switch (kind) {
      case DownloadKind::Firmware: return kCancelledFirmwareText;
      case DownloadKind::LangPack: return kCancelledPackText;
      case DownloadKind::Logo: break;
    }
    return kCancelledLogoText;
  }
  return outcome.message + " " + Cause(kind, outcome, expectedBlocks);
}

}  // namespace quillon
