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

ResetResult FactoryReset(ParamSource& source) {
  if (!OpenActivePort()) return ResetResult::NotDone;
  PortLock lock;
  if (!lock.Owned()) return ResetResult::NotDone;
  try {
    CVirtualPort* port = g_pActivePort;
    const std::string_view line = cmd::kResetBluetoothLine;
    // A link that is down answers -1: nothing was written either.
    if (port->Write(line.data(), static_cast<int>(line.size())) <= 0) {
      lock.Release();
      Ui().ShowMessage("Write Device failed! Can't to reset dafault.");
      return ResetResult::NotDone;
    }
    std::array<char, 512> reply{};
    clock::SleepMs(100);
    std::uint32_t errors = 0;
    port->ClearErrors(errors);
    if (port->Read(reply.data(), 100, 0) <= 0) {
      lock.Release();
      Ui().ShowMessage("Read Device ACK failed!");
      return ResetResult::NotDone;
    }
    if (g_nPortKind != PORT_COMM) return ResetResult::Done;  // the device links report nothing after a reply
    if (!ReplyHasOk(std::string(reply.data(), ::strnlen(reply.data(), reply.size())))) {
      lock.Release();
      Ui().ShowMessage("RESET failed!");
      return ResetResult::NotDone;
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
      return ResetResult::ReopenFailed;
    }
    return ResetResult::Done;
  } catch (const std::exception&) {
    lock.Release();
    Ui().ShowMessage("Serial port operates got exception!");
    Ui().PostMainMessage(WM_PORT_ERROR);
    return ResetResult::NotDone;
  }
}

}  // namespace quillon
