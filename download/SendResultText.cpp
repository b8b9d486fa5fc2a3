#include "download/SendResultText.h"

#include "download/BlockSender.h"
#include "download/DownloadTexts.h"

namespace quillon {

const char* SendResultText(int sendResult) {
  switch (sendResult) {
    case kSendAborted: return texts::kSendAbortedReason;
    case kSendNoStart: return texts::kSendNoStartReason;
    case kSendBlockRefused: return texts::kSendBlockRefusedReason;
    case kSendNoEotAck: return texts::kSendNoEotAckReason;
    case kSendCancelled: return texts::kSendCancelledReason;
    default: return nullptr;
  }
}

}  // namespace quillon
