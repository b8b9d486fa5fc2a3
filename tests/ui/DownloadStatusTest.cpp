// Which cause a failed job's status line names when several could: the user's own cancel
// first, then a lost link, then what the printer did.
#include <gtest/gtest.h>

#include "download/BlockSender.h"
#include "download/ui/DownloadStatus.h"

namespace quillon {
namespace {

TEST(DownloadStatus, TheLineNamesTheCauseThatMatters) {
  auto outcome = [](bool opened, int result, bool lost, const char* message = "Download Error!") {
    DownloadOutcome o;
    o.linkOpened = opened;
    o.sendResult = result;
    o.linkLost = lost;
    o.message = message;
    return o;
  };
  const std::string error = "Download Error! ";
  const char* openFailed =
      "Can not open IO Port\xEF\xBC\x8C"
      "failed to upgrade!";
  struct Case {
    const char* name;
    DownloadKind kind;
    DownloadOutcome outcome;
    std::string line;
  };
  DownloadOutcome done = outcome(true, 3, false, "Bin file download OK! Transmit 2048 bytes.");
  done.success = true;
  const Case cases[] = {
      {"success", DownloadKind::Firmware, done, "Bin file download OK! Transmit 2048 bytes."},
      {"link would not open", DownloadKind::Firmware, outcome(false, 0, false, openFailed), openFailed},
      // A cancel by the user is no error, and says where each kind leaves the printer.
      {"logo cancelled, link dropped on the way out", DownloadKind::Logo, outcome(true, kSendCancelled, true),
       kCancelledLogoText},
      {"firmware cancelled", DownloadKind::Firmware, outcome(true, kSendCancelled, false), kCancelledFirmwareText},
      {"language pack cancelled", DownloadKind::LangPack, outcome(true, kSendCancelled, false), kCancelledPackText},
      {"link broke", DownloadKind::LangPack, outcome(true, kSendAborted, true), error + kCauseLinkLost},
      {"link closed by a read time-out, no start", DownloadKind::Firmware, outcome(true, kSendNoStart, true),
       error + kCauseNoStartFirmware},
      {"link closed by a read time-out, no end", DownloadKind::Logo, outcome(true, kSendNoEotAck, true),
       error + kCauseNoEndAck},
      {"printer cancelled", DownloadKind::LangPack, outcome(true, kSendAborted, false), error + kCausePrinterCancelled},
      {"no start, language pack", DownloadKind::LangPack, outcome(true, kSendNoStart, false), error + kCauseNoStart},
      {"no start, firmware", DownloadKind::Firmware, outcome(true, kSendNoStart, false), error + kCauseNoStartFirmware},
      {"block refused", DownloadKind::Logo, outcome(true, kSendBlockRefused, false), error + kCauseBlockRefused},
      {"end not confirmed", DownloadKind::Logo, outcome(true, kSendNoEotAck, false), error + kCauseNoEndAck},
      {"fewer blocks than expected", DownloadKind::Logo, outcome(true, 2, false),
       error + "Refused: the printer accepted 2 of 4 blocks."},
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadEndText(c.kind, c.outcome, 4), c.line) << c.name;
}

}  // namespace
}  // namespace quillon
