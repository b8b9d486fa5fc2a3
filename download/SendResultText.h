#pragma once
// Why a transfer ended without success, in a few plain words for a terminal or a report.
namespace quillon {

// Null for a result that is no failure of the sender (a block count). linkLost: the port was
// closed when the transfer ended, which tells a pulled cable from a printer's cancel.
const char* SendResultText(int sendResult, bool linkLost = false);

}  // namespace quillon
