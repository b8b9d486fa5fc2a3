#pragma once
// Every text the downloads show the user, in one place, exactly as the user sees it.
namespace quillon::texts {

inline constexpr const char* kOpenFailedUpgrade = "Can not open IO Port，failed to upgrade!";
inline constexpr const char* kOpenFailedLogo = "Can not open IO Port，failed to Download logo!";
inline constexpr const char* kDownloadError = "Download Error!";
inline constexpr const char* kPackDownloaded = "download OK! Transmit %d bytes.";
inline constexpr const char* kFirmwareDownloaded = "Bin file download OK! Transmit %d bytes.";
inline constexpr const char* kReopenAtUpgradeRate =
    "The serial link runs at %u baud: reopening it at %u for the firmware download.";
inline constexpr const char* kRateRestored =
    "The serial link is back at %u baud, the rate it had before the firmware download.";
inline constexpr const char* kDownloadBusy =
    "Another download is still running. Wait until it has ended, then start again.";
// Loading a language pack or firmware file, in the upgrade page's words.
inline constexpr const char* kSelectFileToSend = "Please select a file to send!";
inline constexpr const char* kAllocFailed = "Memory alloc failed! Please try again!";
inline constexpr const char* kLoadFileFailed = "Load file failed! Please try again!";
inline constexpr const char* kNoWorkerThread = "No worker thread could be started for the download.";

// Why a transfer ended without success.
inline constexpr const char* kSendAbortedReason = "cancelled by the printer, or the link failed";
inline constexpr const char* kSendNoStartReason = "the printer never asked for the transfer to start";
inline constexpr const char* kSendBlockRefusedReason = "the printer refused a block 25 times";
inline constexpr const char* kSendNoEotAckReason = "the printer did not acknowledge the end of the transfer";
inline constexpr const char* kSendCancelledReason = "cancelled";
inline constexpr const char* kSendLinkLostReason = "link lost: the connection to the printer broke off";

}  // namespace quillon::texts
