#pragma once
// Why a transfer ended without success, in a few plain words for a terminal or a report.
namespace quillon {

// Null for a result that is no failure of the sender (a block count).
const char* SendResultText(int sendResult);

}  // namespace quillon
