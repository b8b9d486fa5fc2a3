/*
 * Sends the Bluetooth reset line under the port lock and judges the outcome by a single read of
 * the reply. On a serial link an "OK" then moves the page, the link and the main window to the
 * factory rate and reopens the port; other links finish as soon as anything is read. Failures met
 * while the lock is held release it before their message is shown.
 */
#include "protocol/FactoryReset.h"

#include <array>
#include <cstring>
#include <exception>
#include <string>

#include "base/Clock.h"
#include "ports/Link.h"
#include "ports/VirtualPort.h"
#include "protocol/Acks.h"
#include "protocol/Commands.h"
#include "protocol/ProtocolTexts.h"

namespace quillon {

ResetResult FactoryReset(Link& link, ParamSource& source) {
  IUserInterface& ui = link.Ui();
  if (!link.Open()) return ResetResult::NotDone;
  PortLock lock(link);
  if (!lock.Owned()) return ResetResult::NotDone;
  try {
    CVirtualPort* port = link.Port();
    const std::string_view line = cmd::kResetBluetoothLine;
    // A link that is down answers -1: nothing was written either.
    if (port->Write(line.data(), static_cast<int>(line.size())) <= 0) {
      lock.Release();
      ui.ShowMessage(texts::kResetWriteFailed);
      return ResetResult::NotDone;
    }
    // Zero-filled and longer than the 100 bytes read, so the reply text ends inside the buffer.
    std::array<char, 512> reply{};
    clock::SleepMs(100);
    std::uint32_t errors = 0;
    port->ClearErrors(errors);
    if (port->Read(reply.data(), 100, 0) <= 0) {
      lock.Release();
      ui.ShowMessage(texts::kResetReadAckFailed);
      return ResetResult::NotDone;
    }
    if (link.Kind() != PORT_COMM) return ResetResult::Done;  // the device links report nothing after a reply
    if (!ReplyHasOk(std::string(reply.data(), ::strnlen(reply.data(), reply.size())))) {
      lock.Release();
      ui.ShowMessage(texts::kResetFailed);
      return ResetResult::NotDone;
    }
    ui.ShowMessage(texts::kResetSuccess);
    source.SelectBaudText(std::to_string(kFactoryBaudRate));
    // The rate has to change before the reopen below, because the printer has already left the old
    // one.
    link.SetBaud(kFactoryBaudRate);
    ui.PostMainMessage(WM_BAUD_CHANGED, kFactoryBaudRate);
    // Closing waits for the lock without limit: give it up first.
    lock.Release();
    link.Close();
    if (!link.Open()) {
      ui.PostMainMessage(WM_PORT_ERROR);
      return ResetResult::ReopenFailed;
    }
    return ResetResult::Done;
  } catch (const std::exception&) {
    lock.Release();
    ui.ShowMessage(texts::kPortException);
    ui.PostMainMessage(WM_PORT_ERROR);
    return ResetResult::NotDone;
  }
}

}  // namespace quillon
