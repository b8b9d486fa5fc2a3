#pragma once
// Bytes from a printer shown on a terminal: a control byte there is an order to the terminal
// (ESC ] 0 ; ... BEL retitles it, others move the cursor or clear the screen), so it is shown
// as \xNN instead. Line ends and tabs stay; so does text in any language.
#include <string>

namespace quillon::cli {

std::string ShowControlBytes(const std::string& text);

}  // namespace quillon::cli
