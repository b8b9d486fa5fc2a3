#pragma once
// Every text the testing page's actions show the user, in one place, exactly as the user sees
// it. A busy link says the links' own texts::kLinkBusy.
namespace quillon::texts {

inline constexpr const char* kTestIntervalRange = "Test timespace must be 1~60 minutes,Please reset!";
inline constexpr const char* kHexInputOnly =
    "If Select HEX,\nThe input only be thase values：\nspace or 1~9 or A~F or a~f";
// In the console's history, where the hex bytes sent would have gone.
inline constexpr const char* kConsoleSendError = "Send Error!";

}  // namespace quillon::texts
