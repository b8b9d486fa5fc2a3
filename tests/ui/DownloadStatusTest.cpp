// How a job's end is told: which end a transfer's result makes when several could (the
// user's own cancel first, then a lost link, then what the printer did), and the line each
// end shows under the page's bar.
#include <gtest/gtest.h>

#include "download/BlockSender.h"
#include "download/ui/DownloadStatus.h"

namespace quillon {
namespace {

// Only the abort code depends on the link flag in this table: kSendAborted with a closed link is
// LinkLost, with an open one Aborted. A full count (4 of 4) stays Done and a cancel stays
// Cancelled whatever the link did afterwards, so a late hang-up can't turn either into an error.
TEST(DownloadStatus, TheTransfersResultMakesTheEndThatMatters) {
  struct Case {
    const char* name;
    int result;
    bool linkClosed;
    DownloadEnd end;
  };
  const Case cases[] = {
      {"every block", 4, false, DownloadEnd::Done},
      {"every block, link closed since", 4, true, DownloadEnd::Done},
      {"cancelled, link dropped on the way out", kSendCancelled, true, DownloadEnd::Cancelled},
      {"cancelled", kSendCancelled, false, DownloadEnd::Cancelled},
      {"link broke", kSendAborted, true, DownloadEnd::LinkLost},
      {"printer cancelled", kSendAborted, false, DownloadEnd::Aborted},
      {"link closed by a read time-out, no start", kSendNoStart, true, DownloadEnd::NoStart},
      {"link closed by a read time-out, no end", kSendNoEotAck, true, DownloadEnd::NoEndAck},
      {"block refused", kSendBlockRefused, false, DownloadEnd::BlockRefused},
      {"fewer blocks than expected", 2, false, DownloadEnd::CountMismatch},
  };
  // The 4 is the number of blocks expected, so a result of 4 counts as complete and a result of 2
  // is the CountMismatch row.
  for (const Case& c : cases) EXPECT_EQ(TransferEnd(c.result, 4, c.linkClosed), c.end) << c.name;
}

// The expected lines come in three shapes: the outcome's message alone (Done, NotOpened), a cancel
// text chosen by the kind with no message in front, and the message, one space and a cause for the
// others.
TEST(DownloadStatus, TheLineNamesTheCause) {
  // The defaults fit the failing rows. The block count is read back only by the last row, where 2
  // must appear in "2 of 4 blocks".
  auto outcome = [](DownloadEnd end, const char* message = "Download Error!", int blocks = 0) {
    DownloadOutcome o;
    o.end = end;
    o.message = message;
    o.blocks = blocks;
    return o;
  };
  // Ends in a space that the outcome's own message lacks, so the rows also pin the single space
  // between message and cause.
  const std::string error = "Download Error! ";
  // The literal is split after the escaped bytes because a hex escape takes in every hex digit
  // that follows: joined up, the "fa" of "failed" would become part of the last escape.
  const char* openFailed =
      "Can not open IO Port\xEF\xBC\x8C"
      "failed to upgrade!";
  const char* done = "Bin file download OK! Transmit 2048 bytes.";
  struct Case {
    const char* name;
    DownloadKind kind;
    DownloadOutcome outcome;
    std::string line;
  };
  const Case cases[] = {
      {"success", DownloadKind::Firmware, outcome(DownloadEnd::Done, done, 3), done},
      {"link would not open", DownloadKind::Firmware, outcome(DownloadEnd::NotOpened, openFailed), openFailed},
      // A cancel by the user is no error, and says where each kind leaves the printer.
      {"logo cancelled", DownloadKind::Logo, outcome(DownloadEnd::Cancelled), kCancelledLogoText},
      {"firmware cancelled", DownloadKind::Firmware, outcome(DownloadEnd::Cancelled), kCancelledFirmwareText},
      {"language pack cancelled", DownloadKind::LangPack, outcome(DownloadEnd::Cancelled), kCancelledPackText},
      {"link broke", DownloadKind::LangPack, outcome(DownloadEnd::LinkLost), error + kCauseLinkLost},
      {"printer cancelled", DownloadKind::LangPack, outcome(DownloadEnd::Aborted), error + kCausePrinterCancelled},
      {"no start, language pack", DownloadKind::LangPack, outcome(DownloadEnd::NoStart), error + kCauseNoStart},
      {"no start, firmware", DownloadKind::Firmware, outcome(DownloadEnd::NoStart), error + kCauseNoStartFirmware},
      {"block refused", DownloadKind::Logo, outcome(DownloadEnd::BlockRefused), error + kCauseBlockRefused},
      {"end not confirmed", DownloadKind::Logo, outcome(DownloadEnd::NoEndAck), error + kCauseNoEndAck},
      {"too large", DownloadKind::LangPack, outcome(DownloadEnd::TooLarge), error + kCauseTooLarge},
      {"fewer blocks than expected", DownloadKind::Logo, outcome(DownloadEnd::CountMismatch, "Download Error!", 2),
       error + "Refused: the printer accepted 2 of 4 blocks."},
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadEndText(c.kind, c.outcome, 4), c.line) << c.name;
}

}  // namespace
}  // namespace quillon
