#pragma once
// Hexadecimal text ("1f 4c 00") to bytes, one byte per delimiter-separated token.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Appends one byte per token: the token read as a hexadecimal number (optional sign and
// "0x" prefix, surrounding white space allowed), its low 8 bits. A token that is not such a
// number refuses the whole text: nothing is appended, the token goes to *badToken and the
// result is false. An empty text appends nothing and succeeds.
bool HexTextToBytes(std::string_view text, std::vector<std::uint8_t>& bytes, std::string_view delimiters = " ",
                    std::string* badToken = nullptr);

// The message shown for a refused token.
std::string NotHexByteMessage(const std::string& token);

}  // namespace quillon
