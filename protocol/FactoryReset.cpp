#include "protocol/FactoryReset.h"

#include <array>
#include <cstring>
#include <exception>
#include <string>

#include "app/Clock.h"
#include "ports/PortRegistry.h"
#include "ports/VirtualPort.h"
#include "protocol/Acks.h"
#include "protocol/Commands.h"

namespace quillon {

bool FactoryReset(ParamSource& source) {
  if (!OpenActivePort()) return false;
  PortLock lock;
  if (!lock.Owned()) return false;
  try {
    CVirtualPort* port = g_pActivePort;
    const std::string_view line = cmd::kResetBluetoothLine;
    // A link that is down answers -1: nothing was written either.
    if (port->Write(line.data(), static_cast<int>(line.size())) <= 0) {
      lock.Release();
      Ui().ShowMessage("Write Device failed! Can't to reset dafault.");
      return false;
    }
    std::array<char, 512> reply{};
    clock::SleepMs(100);
    std::uint32_t errors = 0;
    port->ClearErrors(errors);
    if (port->Read(reply.data(), 100, 0) <= 0) {
      lock.Release();
      Ui().ShowMessage("Read Device ACK failed!");
      return false;
    }
    if (g_nPortKind != PORT_COMM) return true;  // the device links report nothing after a reply
    if (!ReplyHasOk(std::string(reply.data(), ::strnlen(reply.data(), reply.size())))) {
      lock.Release();
      Ui().ShowMessage("RESET failed!");
      return false;
    }
    Ui().ShowMessage("RESET success");
    source.SelectBaudText(std::to_string(kFactoryBaudRate));
    g_nBaudRate = kFactoryBaudRate;
    Ui().PostMainMessage(WM_BAUD_CHANGED, kFactoryBaudRate);
    // ClosePort waits for the lock without limit: give it up first.
    lock.Release();
    ClosePort();
    if (!OpenSerialPort(g_nComPort, g_nBaudRate)) {
      Ui().PostMainMessage(WM_PORT_ERROR);
      return false;
    }
    return true;
  } catch (const std::exception&) {
    lock.Release();
    Ui().ShowMessage("Serial port operates got exception!");
    Ui().PostMainMessage(WM_PORT_ERROR);
    return false;
  }
}

}  // namespace quillon
