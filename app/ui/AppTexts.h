#pragma once
// The desktop window's own texts that come on top of the specified ones, in one place.
namespace quillon::texts {

// After a read or write failure took the link down.
inline constexpr const char* kLinkLostNextStep =
    "The link to the printer was lost. Check the cable (or the printer's power), choose the port again in the "
    "list and press Open.";
inline constexpr const char* kLinkLostLogLine = "The link was lost during the job; it is closed now.";

// A paste that a parameter box refused.
inline constexpr const char* kLineBreakRefused =
    "Not pasted: the text holds a line break or another control character, which would end the printer's "
    "command early. Paste one line without its line break.";

}  // namespace quillon::texts
