#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

// The six address bytes from the most significant down, "%02x" each, joined by colons:
// 00:1b:35:0a:bc:de. A missing address gives an empty text.
std::string FormatBtAddress(std::optional<std::uint64_t> address);

// The reverse, for addresses typed by a user; nothing when the text is not an address.
std::optional<std::uint64_t> ParseBtAddress(const std::string& text);

}  // namespace quillon
