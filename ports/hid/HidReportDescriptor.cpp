/*
 * Works out report lengths by walking the descriptor item by item. Size, count and ID items update
 * a running state, which push and pop items save and restore. Each input or output item adds size
 * times count bits to the total of the current report ID, and the largest totals become the
 * lengths in HidCaps.
 */
#include "ports/hid/HidReportDescriptor.h"

#include <algorithm>
#include <map>

namespace quillon {
namespace {

struct Globals {
  std::uint32_t reportSize = 0;
  std::uint32_t reportCount = 0;
  std::uint32_t reportId = 0;
};

std::uint32_t UnsignedData(const std::uint8_t* p, std::size_t size) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v |= std::uint32_t(p[i]) << (8 * i);
  return v;
}

}  // namespace

std::optional<HidCaps> ParseReportLengths(const std::vector<std::uint8_t>& descriptor) {
  Globals globals;
  std::vector<Globals> stack;
  std::map<std::uint32_t, std::uint64_t> inputBits, outputBits;
  bool numbered = false;
  std::size_t i = 0;
  while (i < descriptor.size()) {
    const std::uint8_t prefix = descriptor[i];
    if (prefix == 0xFE) {  // long item: carries no report layout
      if (i + 1 >= descriptor.size()) return std::nullopt;
      i += 3 + descriptor[i + 1];
      if (i > descriptor.size()) return std::nullopt;
      continue;
    }
    // The low two bits code 0, 1, 2 or 4 data bytes, so 3 stands for 4.
    const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (i + 1 + size > descriptor.size()) return std::nullopt;
    const std::uint32_t data = UnsignedData(&descriptor[i + 1], size);
    const int type = (prefix >> 2) & 3;
    const int tag = prefix >> 4;
    if (type == 1) {
      switch (tag) {
        case 7: globals.reportSize = data; break;
        case 8:
          globals.reportId = data;
          numbered = true;
          break;
        case 9: globals.reportCount = data; break;
        case 10: stack.push_back(globals); break;
        case 11:
          if (stack.empty()) return std::nullopt;
          globals = stack.back();
          stack.pop_back();
          break;
        default: break;
      }
    } else if (type == 0 && (tag == 8 || tag == 9)) {
      auto& bits = tag == 8 ? inputBits : outputBits;
      // One report may be described by several items, hence the sum. It is 64-bit because the
      // product of two 32-bit values may not fit in 32.
      bits[globals.reportId] += std::uint64_t(globals.reportSize) * globals.reportCount;
    }
    i += 1 + size;
  }
  auto longest = [](const std::map<std::uint32_t, std::uint64_t>& bits) -> std::size_t {
    std::uint64_t most = 0;
    for (const auto& [id, n] : bits) most = std::max(most, n);
    // For example, 64 fields of 8 bits make 512 bits: (512 + 7) / 8 + 1 = 65 bytes with the ID. No
    // bits at all gives 0, not 1.
    return most == 0 ? 0 : static_cast<std::size_t>((most + 7) / 8 + 1);
  };
  return HidCaps{longest(inputBits), longest(outputBits), numbered};
}

}  // namespace quillon
