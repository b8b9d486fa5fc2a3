#pragma once
// How wide UTF-8 text is on a terminal, so that tables of names line up whatever their
// script: a CJK sign takes two columns, a combining mark none.
#include <cstddef>
#include <string>

namespace quillon::provision {

std::size_t TextColumns(const std::string& utf8);

// The text cut to `columns`, with "..." where it was cut; whole characters only.
std::string FitToColumns(const std::string& utf8, std::size_t columns);

// The text with blanks after it up to `columns` (none when it is already as wide).
std::string PadToColumns(std::string text, std::size_t columns);

}  // namespace quillon::provision
