#pragma once
// SHA-256 of bytes, as lower-case hex: what the ledger keeps of a plan and of each file it sent.
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::ledger {

std::string Sha256Hex(const std::uint8_t* data, std::size_t size);
std::string Sha256Hex(const std::string& bytes);
std::string Sha256Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace quillon::ledger
