/*
 * Builds the byte strings that the receiver tests feed in. FramesFor cuts an image into 1024-byte
 * payloads and has Frame add the header and check value to each; Pattern supplies images to cut.
 */
#include "tests/sim/BlockFrames.h"

#include <algorithm>

#include "download/Crc16.h"

namespace quillon::sim::test {

std::string Frame(int counter, const std::vector<std::uint8_t>& payload, bool checksum) {
  std::string f;
  f.push_back(0x02);
  f.push_back(static_cast<char>(counter & 0xFF));
  f.push_back(static_cast<char>(0xFF - (counter & 0xFF)));
  f.append(payload.begin(), payload.end());
  // The check value covers the payload alone; a damaged number is caught by its complement.
  if (checksum) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : payload) sum = static_cast<std::uint8_t>(sum + b);
    f.push_back(static_cast<char>(sum));
  } else {
    const std::uint16_t crc = CalcCrc16(payload.data(), static_cast<int>(payload.size()));
    f.push_back(static_cast<char>(crc >> 8));
    f.push_back(static_cast<char>(crc & 0xFF));
  }
  return f;
}

std::vector<std::string> FramesFor(const std::vector<std::uint8_t>& image, bool checksum) {
  std::vector<std::string> frames;
  // The <= gives a full last block a successor for the marker: 1024 bytes make offsets 0 and 1024.
  for (std::size_t offset = 0, counter = 1; offset <= image.size(); offset += 1024, ++counter) {
    std::vector<std::uint8_t> payload(1024, 0);
    const std::size_t n = std::min<std::size_t>(1024, image.size() - offset);
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), n, payload.begin());
    if (n < 1024) payload[n] = 0x1A;
    frames.push_back(Frame(static_cast<int>(counter), payload, checksum));
  }
  return frames;
}

std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  // Without i / 251 all 1024-byte blocks would be alike; with it byte 0 is 0 and byte 1024 is 4.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) % 256);
  if (n > 0) bytes[n - 1] = 0x1A;  // the image itself ends in the marker's value
  if (n > 2) bytes[n - 2] = 0x00;
  return bytes;
}

}  // namespace quillon::sim::test
