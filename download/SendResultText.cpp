#include "download/SendResultText.h"

#include "download/BlockSender.h"
#include "download/DownloadTexts.h"

namespace quillon {

const char* SendResultText(int sendResult, bool linkLost) {
  switch (sendResult) {
    // Other results with a closed port are the printer's silence: USB and Bluetooth links
    // close when a read times out.
    case kSendAborted: return linkLost ? texts::kSendLinkLostReason : texts::kSendAbortedReason;
    case kSendNoStart: return texts::kSendNoStartReason;
    case kSendBlockRefused: return texts::kSendBlockRefusedReason;
    case kSendNoEotAck: return texts::kSendNoEotAckReason;
    case kSendCancelled: return texts::kSendCancelledReason;
    default: return nullptr;
  }
}

}  // namespace quillon
