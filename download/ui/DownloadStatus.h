#pragma once
// The line under each progress bar of the upgrade page: what the job is waiting for, how far
// it has got, and how it ended, in words a technician can act on.
#include <string>

#include "download/DownloadJob.h"
#include "download/TransferPace.h"

namespace quillon {

inline constexpr const char* kWaitingText = "Waiting for the printer to ask for the data...";
inline constexpr const char* kWaitingFirmwareText =
    "Waiting for the printer: switch it on now with Feed held, and keep Feed held until the bar moves.";
inline constexpr const char* kCancellingText = "Cancelling: the transfer stops at the next block...";
inline constexpr const char* kFirmwareHintText =
    "Press Upgrade first, then switch the printer on with Feed held; keep Feed held until the bar "
    "moves. Firmware is always sent at 115200 baud.";
inline constexpr const char* kCancelCaption = "Cancel";

// Causes, after "Download Error! ".
inline constexpr const char* kCauseNoStart = "No answer: the printer never asked for the data.";
inline constexpr const char* kCauseNoStartFirmware =
    "No answer: the printer did not start in upgrade mode. Switch it on with Feed held and try again.";
inline constexpr const char* kCauseNoEndAck = "No answer: the printer did not confirm the end of the transfer.";
inline constexpr const char* kCauseBlockRefused = "Refused: the printer did not accept a block.";
inline constexpr const char* kCausePrinterCancelled = "Refused: the printer cancelled the transfer.";
inline constexpr const char* kCauseCountMismatch = "Refused: the printer accepted %d of %d blocks.";
// A cancel by the user is no error: what the printer holds now, and what to do next.
inline constexpr const char* kCancelledFirmwareText =
    "Cancelled. The printer has no complete firmware and stays in upgrade mode: press Upgrade to send the "
    "firmware again (if it was switched off, switch it on with Feed held first).";
inline constexpr const char* kCancelledPackText =
    "Cancelled. The printer did not take the language pack and most likely keeps the one it had: press Upgrade "
    "to send it again.";
inline constexpr const char* kCancelledLogoText =
    "Cancelled. The printer did not store the logo and keeps the one it had: press Download to send it again.";
inline constexpr const char* kCancelledLogLine = "The download was cancelled by the user.";

// Asked before a firmware or language pack download is given up.
inline constexpr const char* kAbandonFirmwareQuestion =
    "A firmware download is running. Stopped now, the printer is left without complete firmware and stays in "
    "upgrade mode until the firmware is sent again.";
inline constexpr const char* kAbandonPackQuestion =
    "A language pack download is running. Stopped now, the printer does not get the new language pack; it can "
    "be sent again later.";
inline constexpr const char* kAbandonQuestion = "Stop the download?";
inline constexpr const char* kAbandonAndCloseQuestion = "Stop the download and close Quillon?";
inline constexpr const char* kStopDownloadCaption = "&Stop the download";
inline constexpr const char* kKeepDownloadingCaption = "&Keep downloading";
inline constexpr const char* kCauseLinkLost = "Link lost: the connection to the printer broke off.";
inline constexpr const char* kCauseTooLarge = "Not sent: the file is larger than a transfer can carry (2 GiB).";

std::string DownloadWaitingText(DownloadKind kind);
// "Block 3 of 12, 10.2 KiB/s, 0:04 left".
std::string DownloadRunningText(int totalBlocks, const TransferPace& pace);
// The job's own line on success or when it never got to the transfer; otherwise
// "Download Error! " and the cause.
std::string DownloadEndText(DownloadKind kind, const DownloadOutcome& outcome, int expectedBlocks);

}  // namespace quillon
