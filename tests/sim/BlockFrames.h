#pragma once
// Blocks as the tool's sender puts them on the wire, for driving the printer's receiver.
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::sim::test {

// One block: STX, number, complement, 1024 payload bytes, CRC (high byte first) or 8-bit sum.
std::string Frame(int counter, const std::vector<std::uint8_t>& payload, bool checksum);
// Every block of an image: floor(length / 1024) + 1 of them, the data followed by one 0x1A and zeros.
std::vector<std::string> FramesFor(const std::vector<std::uint8_t>& image, bool checksum);
// Bytes 0..n-1 of a repeatable pattern that contains zeros and 0x1A, the bytes a careless
// receiver would trim.
std::vector<std::uint8_t> Pattern(std::size_t n);

}  // namespace quillon::sim::test
