#pragma once
// USB HID link. This first version finds no device; the hidapi backend replaces it.
#include "ports/VirtualPort.h"

namespace quillon {

class CUSBPort : public CVirtualPort {
 public:
  using CVirtualPort::Open;
  using CVirtualPort::Read;
  using CVirtualPort::Write;
  void Open(const std::string&, std::uint32_t, Parity, std::uint8_t, StopBits, FlowControl, bool) override {
    m_open = 0;
  }
  bool IsOpen() const override { return m_open == 1; }
  int Read(void*, int, int) override { return 0; }
  int Write(const void*, int) override { return 0; }

 private:
  int m_open = 0;
};

}  // namespace quillon
