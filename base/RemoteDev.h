#pragma once
#include <cstdint>
#include <string>

namespace quillon {

// One Bluetooth device found by a search: its announced name and its address, the six
// address bytes in the low 48 bits, least significant byte first.
struct RemoteDev {
  std::string name;
  std::uint64_t address = 0;
};

}  // namespace quillon
