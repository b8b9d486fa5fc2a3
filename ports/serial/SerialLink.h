#pragma once
// A serial link: one port at a path, the desktop's (inside its link), the command line's, and
// one per printer when provisioning many at once.
#include <cstdint>
#include <mutex>
#include <string>

#include "ports/OwnedLink.h"
#include "ports/serial/SerialPort.h"

namespace quillon {

// Serial read and write time-outs applied by every serial open.
constexpr std::uint32_t kSerialReadInterval = 200;
constexpr std::uint32_t kSerialReadMultiplier = 100;
constexpr std::uint32_t kSerialReadConstant = 100;
constexpr std::uint32_t kSerialWriteMultiplier = 100;
constexpr std::uint32_t kSerialWriteConstant = 1000;

// Opens the port at 8N1 without flow control, sets the serial time-outs, clears its errors
// and purges it. A port that is open already is left as it is. A failure closes it again and
// sends WM_PORT_ERROR; an open port sends WM_PORT_OPENED. True when the port is open.
bool OpenSerialLine(CSerialPort& port, const std::string& path, std::uint32_t baud, IUserInterface& ui);
// Closes the port; WM_PORT_ERROR and false when closing raised, then WM_PORT_CLOSED in any case.
bool CloseSerialLine(CSerialPort* port, IUserInterface& ui);

class SerialLink : public OwnedLink {
 public:
  // The link's messages go to ui, its trace to log (null: the process's diagnostic log).
  SerialLink(std::string path, std::uint32_t baud, IUserInterface& ui, LogBox* log = nullptr);
  ~SerialLink() override;

  int Kind() const override;
  std::string Name() const override;
  bool Open() override;
  bool Close() override;
  CVirtualPort* Port() const override { return &port_; }
  std::uint32_t Baud() const override { return baud_.load(); }
  void SetBaud(std::uint32_t baud) override { baud_.store(baud); }

  CSerialPort& SerialPort() { return port_; }
  // The next opening uses this path; an open port stays open at its own.
  void SetPath(std::string path);

 private:
  mutable std::mutex pathMutex_;
  std::string path_;
  std::atomic<std::uint32_t> baud_;
  mutable CSerialPort port_;
};

}  // namespace quillon
