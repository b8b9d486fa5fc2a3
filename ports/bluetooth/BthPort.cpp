/*
 * Finds a printer, pairs with it and moves bytes over one socket. Discovery leaves an index in
 * selectedDev_; Open uses it or asks for a choice, then pairs, opens the radio to incoming
 * connections, picks a service and connects. Read and Write close the port themselves when the
 * link is lost. socketMutex_ guards socket_ and radioMutex_ guards changedRadio_, and the two are
 * not held together.
 */
#include "ports/bluetooth/BthPort.h"

#include "base/Clock.h"
#include "base/UserInterface.h"
#include "ports/PortTexts.h"
#include "ports/bluetooth/RadioLeases.h"

namespace quillon {

CBTHPort::~CBTHPort() {
  // Closes the socket directly, since Close would also send WM_PORT_CLOSED.
  if (socket_ != kNoBtSocket) bt_socket::ShutdownAndClose(socket_);
  // A link that goes unclosed gives its lease on the radio back all the same.
  RestoreRadio();
}

void CBTHPort::ShowWaitCursor(bool on) { quillon::Ui().SetWaitCursor(on); }

// Returns an index into the discovery list, or -1 for an answer outside it, such as a cancelled
// choice. A single device is taken without asking.
int CBTHPort::ChooseDevice() const {
  const auto& devices = discovery_.Devices();
  if (devices.size() == 1) return 0;
  const int chosen = PortUi().ChooseRemoteDevice(devices);
  return chosen >= 0 && chosen < static_cast<int>(devices.size()) ? chosen : -1;
}

// Returns 0 on failure or a cancelled choice. Otherwise a live search gives the number of devices
// found and a plain lookup gives 1.
int CBTHPort::DiscoverWith(bool liveSearch) {
  if (discovery_.FindRadios() == 0) {
    PortUi().ShowMessage(texts::kNoRadio);
    openFlag_.store(0);
    return 0;
  }
  ShowWaitCursor(true);
  hRadio = discovery_.Radios().front();
  const int count = liveSearch ? discovery_.InquireDevices(hRadio, BtSearchFlags{}, kRefreshInquiryMultiplier)
                               : discovery_.LookupDevices();
  ShowWaitCursor(false);
  if (count < 1) {
    PortUi().ShowMessage(texts::kNoDevice);
    openFlag_.store(0);
    return 0;
  }
  const int chosen = ChooseDevice();
  if (chosen < 0) return 0;
  selectedDev_ = chosen;
  return liveSearch ? count : 1;
}

int CBTHPort::DiscoverAndSelect() { return DiscoverWith(false); }

int CBTHPort::RefreshDevices() { return DiscoverWith(true); }

void CBTHPort::Fail(const char* message) {
  ShowWaitCursor(false);
  PortUi().ShowMessage(message);
  openFlag_.store(0);
  bool linkHeld;
  {
    std::lock_guard<std::mutex> lock(socketMutex_);
    linkHeld = socket_ != kNoBtSocket;
  }
  // Opening again can fail while an earlier connection is still up; the radio lease then stays
  // until that connection closes.
  if (!linkHeld) RestoreRadio();
}

void CBTHPort::AllowIncoming(IBluetoothStack& stack) {
  {
    std::lock_guard<std::mutex> lock(radioMutex_);
    // An empty changedRadio_ means no lease is held. The first call takes one; later calls just
    // switch the mode on again, so one Give is enough to match.
    if (changedRadio_.empty()) {
      changedRadio_ = hRadio;
      return radio_leases::Take(stack, hRadio);
    }
  }
  stack.SetRadioMode(hRadio, BtRadioMode{true, true});
}

void CBTHPort::RestoreRadio() {
  std::string radio;
  {
    std::lock_guard<std::mutex> lock(radioMutex_);
    if (changedRadio_.empty()) return;
    // Emptying the name under the lock makes a second call, say from the destructor after Close,
    // return early, so the lease is not given back twice.
    radio.swap(changedRadio_);
  }
  radio_leases::Give(BluetoothStack(), radio);
}

void CBTHPort::Open(const std::string&, std::uint32_t, Parity, std::uint8_t, StopBits, FlowControl, bool) {
  // A live search since the choice may have left fewer devices than the index assumes.
  if (selectedDev_ >= static_cast<int>(discovery_.Devices().size())) selectedDev_ = -1;
  if (selectedDev_ == -1) {
    if (discovery_.LookupDevices() < 1) {
      PortUi().ShowMessage(texts::kNoDevice);
      openFlag_.store(0);
      return;
    }
    const int chosen = ChooseDevice();
    // A cancelled choice is no error, so no message is shown.
    if (chosen < 0) return;
    selectedDev_ = chosen;
  }
  ShowWaitCursor(true);
  const std::uint64_t address = discovery_.Devices()[static_cast<std::size_t>(selectedDev_)].address;
  // Pairing needs a radio; one plugged in since the first search is picked up here.
  if (discovery_.Radios().empty() && discovery_.FindRadios() == 0) return Fail(texts::kNoRadio);
  if (hRadio.empty()) hRadio = discovery_.Radios().front();
  IBluetoothStack& stack = BluetoothStack();
  if (!stack.GetDeviceInfo(hRadio, address)) return Fail(texts::kDeviceInfoFailed);
  if (stack.Authenticate(discovery_.Radios().front(), address, pairPin_) == BtAuthResult::Failed)
    return Fail(texts::kAuthenticateFailed);
  // From here on a failure must also give the radio back, which Fail and Close both do.
  AllowIncoming(stack);
  if (stack.EnableSerialService(address) == BtServiceResult::Failed) return Fail(texts::kSerialServiceFailed);
  // Room for 10: a device with more services gives nothing and fails here.
  const auto services = stack.InstalledServices(address, 10);
  if (!services) return Fail(texts::kServicesFailed);
  // BlueZ lists every service the device offers, in no useful order: the serial port
  // service is the one to reach whenever it is there.
  std::string serviceClass = kSerialPortServiceClass;
  bool hasSerial = false;
  for (const auto& s : *services) hasSerial = hasSerial || s == kSerialPortServiceClass;
  // Without the serial port service the first one listed is tried; an empty list keeps the serial
  // port class.
  if (!hasSerial && !services->empty()) serviceClass = services->front();
  serviceClass_ = serviceClass;
  if (ConnectSocket(address, serviceClass) == 0) {
    ShowWaitCursor(false);
    openFlag_.store(1);
    return;
  }
  ShowWaitCursor(false);
  PortUi().ShowMessage(texts::kConnectFailed);
  // Also releases a socket that ConnectSocket stored before its time-outs could be set.
  Close();
}

int CBTHPort::ConnectSocket(std::uint64_t address, const std::string& serviceClass) {
  std::lock_guard<std::mutex> lock(socketMutex_);
  // An existing connection counts as success, so opening twice does not replace the socket.
  if (socket_ != kNoBtSocket) return 0;
  BtSocket socket = kNoBtSocket;
  const int error = BluetoothStack().Connect(address, serviceClass, &socket);
  if (error != 0 || socket == kNoBtSocket) return error != 0 ? error : -1;
  // Stored before the time-outs are set, so that after -3 Close can still find and release it.
  socket_ = socket;
  if (!bt_socket::SetBlockingTimeouts(socket, clock::ScaledMs(kSocketTimeoutMs))) return -3;
  return 0;
}

int CBTHPort::Read(void* buffer, int size, int) {
  BtSocket socket;
  {
    std::lock_guard<std::mutex> lock(socketMutex_);
    // Copied so that the receive runs without the lock. Otherwise Close on another thread would
    // have to wait for the receive instead of waking it, and the Close below would lock the mutex
    // twice.
    socket = socket_;
  }
  if (socket == kNoBtSocket || !buffer) return -1;
  if (size <= 0) return 0;
  bool lost = false;
  const int n = bt_socket::Receive(socket, buffer, size, &lost);
  if (lost) Close();
  // A failed or lost receive gives 0; -1 is kept for a missing socket or buffer.
  return n;
}

int CBTHPort::Write(const void* data, int length) {
  BtSocket socket;
  {
    std::lock_guard<std::mutex> lock(socketMutex_);
    socket = socket_;
  }
  if (socket == kNoBtSocket || !data) return -1;
  if (length <= 0) return 0;
  bool lost = false;
  // One send, so n may be less than length; the remainder is left to the caller.
  const int n = bt_socket::Send(socket, data, length, &lost);
  if (lost) Close();
  return n;
}

void CBTHPort::Close() {
  {
    std::lock_guard<std::mutex> lock(socketMutex_);
    if (socket_ != kNoBtSocket) bt_socket::ShutdownAndClose(socket_);
    socket_ = kNoBtSocket;
  }
  openFlag_.store(0);
  // The next Open has to choose a device again.
  selectedDev_ = -1;
  RestoreRadio();
  // Sent even when no socket was open.
  PortUi().SendMainMessage(WM_PORT_CLOSED);
}

}  // namespace quillon
