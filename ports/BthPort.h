#pragma once
// Bluetooth SPP link. This first version finds no radio; the BlueZ backend replaces it.
#include "ports/VirtualPort.h"

namespace quillon {

class CBTHPort : public CVirtualPort {
 public:
  using CVirtualPort::Open;
  using CVirtualPort::Read;
  using CVirtualPort::Write;
  int DiscoverAndSelect() { return 0; }
  void Open(const std::string&, std::uint32_t, Parity, std::uint8_t, StopBits, FlowControl, bool) override {
    m_open = 0;
  }
  bool IsOpen() const override { return m_open == 1; }
  int Read(void*, int, int) override { return -1; }
  int Write(const void*, int) override { return -1; }

 private:
  int m_open = 0;
};

}  // namespace quillon
