// The INI reader over arbitrary bytes, as a hand-edited or foreign-encoded configuration
// file may hold them.
#include <cstdint>
#include <string>

#include "base/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const IniFile ini = IniFile::Parse(bytes);
  for (const char* section : {"USBSET", "TITLE", "BT", ""})
    for (const char* key : {"VID", "PID", "Name", "PIN", "Home"}) {
      // Values are trimmed and, whatever the file's encoding, handed on as UTF-8.
      if (const auto value = ini.Get(section, key)) {
        if (!IsValidUtf8(*value)) __builtin_trap();
        if (!value->empty() && (value->front() == ' ' || value->back() == ' ')) __builtin_trap();
      }
    }
  if (!IsValidUtf8(GbkToUtf8(bytes))) __builtin_trap();
  return 0;
}
