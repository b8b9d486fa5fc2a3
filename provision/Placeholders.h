#pragma once
// The per-printer parts of a plan's values: {n} is the printer's number, {n:03} the same
// padded with zeros to at least three digits (1 to 9), {port} the name of its port; "{{" and
// "}}" stand for braces of their own.
#include <string>

namespace quillon::provision {

// False, with the reason in error, for an unknown or malformed placeholder.
bool ExpandPlaceholders(const std::string& text, int number, const std::string& port, std::string& out,
                        std::string& error);

// Whether the text expands differently for different printers.
bool VariesPerPrinter(const std::string& text);

}  // namespace quillon::provision
