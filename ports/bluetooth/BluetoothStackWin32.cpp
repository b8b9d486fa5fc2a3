/*
 * Carries out the stack calls through the Windows Bluetooth API and Winsock. FindRadios has to
 * come first: it opens the radio handles and files them in radios_ by name. Later calls turn a
 * name back into its handle through Radio, or use FirstRadio where the interface passes no radio.
 * A mutex guards that table but is not held while a device search, pairing or connect runs. During
 * pairing the system calls back into AnswerPairing, which reads the PIN Authenticate left for it.
 * Failures come back as empty results or Failed, while Connect returns the Winsock code.
 */
#include "ports/bluetooth/BluetoothStackWin32.h"

#include "base/Utf16Win32.h"
#include "ports/bluetooth/BtAddress.h"

// After our headers: windows.h defines macros with some of our names. winsock2.h comes
// before windows.h, which would otherwise bring the old winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <ws2bth.h>
// After windows.h: these need its types.
#include <bluetoothapis.h>
#include <bthdef.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ports/bluetooth/BtGuidWin32.h"

namespace quillon {
namespace {

// The service-state flag of BluetoothSetServiceState; MinGW's headers lack it.
constexpr DWORD kServiceEnable = 0x01;

std::string Utf8(const wchar_t* text) { return text ? Utf8FromUtf16(text) : std::string(); }

// Windows tells the structure's version by dwSize, so it must be set before the record goes to a
// call; the address alone then identifies the device, the rest staying zero.
BLUETOOTH_DEVICE_INFO InfoFor(std::uint64_t address) {
  BLUETOOTH_DEVICE_INFO info{};
  info.dwSize = sizeof info;
  info.Address.ullLong = address;
  return info;
}

// Answers the system's pairing request for the one device we pair with: the PIN for a legacy
// module, the same digits as a passkey, and a yes to a comparison the printer cannot show.
struct PinAnswer {
  HANDLE radio;
  std::uint64_t address;
  std::string pin;
};

// Runs while Authenticate waits. FALSE leaves a request from another device unanswered. The
// response starts zeroed, so negativeResponse is already "accept" and a branch has to set it to
// refuse.
BOOL CALLBACK AnswerPairing(LPVOID param, PBLUETOOTH_AUTHENTICATION_CALLBACK_PARAMS request) {
  const auto* answer = static_cast<const PinAnswer*>(param);
  if (request->deviceInfo.Address.ullLong != answer->address) return FALSE;
  BLUETOOTH_AUTHENTICATE_RESPONSE response{};
  response.bthAddressRemote = request->deviceInfo.Address;
  response.authMethod = request->authenticationMethod;
  switch (request->authenticationMethod) {
    case BLUETOOTH_AUTHENTICATION_METHOD_LEGACY: {
      // The PIN is sent as counted bytes without a terminator, so a longer one is cut to the
      // field's size and pinLength carries the real count.
      const std::size_t n = std::min<std::size_t>(answer->pin.size(), BTH_MAX_PIN_SIZE);
      std::memcpy(response.pinInfo.pin, answer->pin.data(), n);
      response.pinInfo.pinLength = static_cast<UCHAR>(n);
      break;
    }
    case BLUETOOTH_AUTHENTICATION_METHOD_PASSKEY: {
      // A passkey is a number of at most six digits. "0000" is sent as 0 and "1234" as 1234, while
      // "12345678", "12a4" or an empty PIN is refused. Checking first also keeps std::stoul from
      // throwing inside a system callback.
      const bool digits = !answer->pin.empty() && answer->pin.size() <= 6 &&
                          answer->pin.find_first_not_of("0123456789") == std::string::npos;
      if (digits) response.passkeyInfo.passkey = std::stoul(answer->pin);
      else response.negativeResponse = TRUE;
      break;
    }
    case BLUETOOTH_AUTHENTICATION_METHOD_NUMERIC_COMPARISON:
    case BLUETOOTH_AUTHENTICATION_METHOD_PASSKEY_NOTIFICATION:
      // Sending the system's own number back confirms the comparison.
      response.numericCompInfo.NumericValue = request->Numeric_Value;
      break;
    // Methods that a PIN cannot answer, such as out-of-band data, are refused.
    default: response.negativeResponse = TRUE; break;
  }
  return ::BluetoothSendAuthenticationResponseEx(answer->radio, &response) == ERROR_SUCCESS;
}

// The results that mean "already": some calls give a Win32 code, some the same as an HRESULT.
bool Is(DWORD result, DWORD code) { return result == code || result == static_cast<DWORD>(HRESULT_FROM_WIN32(code)); }

}  // namespace

WinBluetoothStack::WinBluetoothStack() {
  // Winsock must be started before the device lookup in KnownDevices and the socket in Connect.
  // The outcome is kept so that the destructor balances a successful start and no other.
  WSADATA data;
  winsock_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

WinBluetoothStack::~WinBluetoothStack() {
  CloseRadios();
  if (winsock_) ::WSACleanup();
}

// Takes the mutex itself, and std::mutex is not recursive, so a caller must not already hold it.
void WinBluetoothStack::CloseRadios() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [name, handle] : radios_) ::CloseHandle(handle);
  radios_.clear();
  firstRadio_.clear();
}

// The handle still belongs to radios_: the next FindRadios closes it, so look it up again for each
// operation instead of storing it.
void* WinBluetoothStack::Radio(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = radios_.find(name);
  return it == radios_.end() ? nullptr : it->second;
}

// The map is sorted by name, so its first entry need not be the first radio found; firstRadio_
// remembers that one. Before a search it is empty and matches no entry, which gives null.
void* WinBluetoothStack::FirstRadio() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = radios_.find(firstRadio_);
  return it == radios_.end() ? nullptr : it->second;
}

// Starts afresh: handles from the previous search are closed, and names handed out then work again
// only if this search finds the same radios.
std::vector<std::string> WinBluetoothStack::FindRadios() {
  CloseRadios();
  std::vector<std::string> names;
  BLUETOOTH_FIND_RADIO_PARAMS params{sizeof(BLUETOOTH_FIND_RADIO_PARAMS)};
  HANDLE radio = nullptr;
  HBLUETOOTH_RADIO_FIND search = ::BluetoothFindFirstRadio(&params, &radio);
  if (!search) return names;
  std::lock_guard<std::mutex> lock(mutex_);
  do {
    // In a do-while, continue goes to the condition, so the search still moves on to the next
    // radio.
    if (!radio) continue;
    BLUETOOTH_RADIO_INFO info{};
    info.dwSize = sizeof info;
    // A radio whose address cannot be read is named by its place in the list: the second one
    // becomes "radio1".
    std::string name = ::BluetoothGetRadioInfo(radio, &info) == ERROR_SUCCESS ? FormatBtAddress(info.address.ullLong)
                                                                              : "radio" + std::to_string(names.size());
    // Names are the map's keys. Without a suffix a repeated name would overwrite the earlier
    // handle, which could then not be closed. A repeat in third place gets "#2".
    if (radios_.count(name)) name += "#" + std::to_string(names.size());
    radios_[name] = radio;
    if (names.empty()) firstRadio_ = name;
    names.push_back(name);
  } while (::BluetoothFindNextRadio(search, &radio));
  ::BluetoothFindRadioClose(search);
  return names;
}

std::optional<std::vector<RemoteDev>> WinBluetoothStack::KnownDevices() {
  // Device containers only, without flushing the cache: the devices the system already knows.
  WSAQUERYSETW query{};
  query.dwSize = sizeof query;
  query.dwNameSpace = NS_BTH;
  HANDLE lookup = nullptr;
  if (::WSALookupServiceBeginW(&query, LUP_CONTAINERS, &lookup) != 0) return std::nullopt;
  std::vector<RemoteDev> devices;
  std::vector<std::uint8_t> buffer(5000);
  for (;;) {
    // The call takes the size by pointer and may change it, so it is set again on each pass.
    DWORD size = static_cast<DWORD>(buffer.size());
    auto* result = reinterpret_cast<WSAQUERYSETW*>(buffer.data());
    // A non-zero result ends the loop, whether the list is finished or the call failed; the
    // devices read so far are returned.
    if (::WSALookupServiceNextW(lookup, LUP_RETURN_NAME | LUP_RETURN_ADDR, &size, result) != 0) break;
    // An entry without an address could not be connected to later, so it is left out.
    if (!result->lpcsaBuffer || !result->lpcsaBuffer->RemoteAddr.lpSockaddr) continue;
    const auto* address = reinterpret_cast<const SOCKADDR_BTH*>(result->lpcsaBuffer->RemoteAddr.lpSockaddr);
    devices.push_back({Utf8(result->lpszServiceInstanceName), address->btAddr});
  }
  ::WSALookupServiceEnd(lookup);
  return devices;
}

// Blocks for as long as the inquiry lasts. Windows gives no search handle when it finds no device,
// so that case returns nothing, just like a search that could not start.
std::optional<std::vector<RemoteDev>> WinBluetoothStack::InquireDevices(const std::string& radio,
                                                                        const BtSearchFlags& flags,
                                                                        int timeoutMultiplier) {
  BLUETOOTH_DEVICE_SEARCH_PARAMS params{};
  params.dwSize = sizeof params;
  params.fReturnAuthenticated = flags.returnAuthenticated;
  params.fReturnRemembered = flags.returnRemembered;
  params.fReturnUnknown = flags.returnUnknown;
  params.fReturnConnected = flags.returnConnected;
  params.fIssueInquiry = flags.issueInquiry;
  // Windows accepts at most 48 units of 1.28 s, about 61 s. Clamping before the cast also stops a
  // large value from wrapping in the single byte: 300 becomes 48, not 44.
  params.cTimeoutMultiplier = static_cast<UCHAR>(std::clamp(timeoutMultiplier, 0, 48));
  params.hRadio = static_cast<HANDLE>(Radio(radio));
  BLUETOOTH_DEVICE_INFO info{};
  info.dwSize = sizeof info;
  HBLUETOOTH_DEVICE_FIND search = ::BluetoothFindFirstDevice(&params, &info);
  if (!search) return std::nullopt;
  std::vector<RemoteDev> devices;
  // The first device is already in info when the search opens, so it is stored before the next one
  // is asked for.
  do devices.push_back({Utf8(info.szName), info.Address.ullLong});
  while (::BluetoothFindNextDevice(search, &info));
  ::BluetoothFindDeviceClose(search);
  return devices;
}

bool WinBluetoothStack::GetDeviceInfo(const std::string& radio, std::uint64_t address) {
  BLUETOOTH_DEVICE_INFO info = InfoFor(address);
  return ::BluetoothGetDeviceInfo(static_cast<HANDLE>(Radio(radio)), &info) == ERROR_SUCCESS;
}

// Pairs in three steps: fill in the device record, register the callback that supplies the PIN,
// then run the blocking authentication.
BtAuthResult WinBluetoothStack::Authenticate(const std::string& radio, std::uint64_t address, const std::string& pin) {
  HANDLE handle = static_cast<HANDLE>(Radio(radio));
  if (!handle) return BtAuthResult::Failed;
  BLUETOOTH_DEVICE_INFO info = InfoFor(address);
  if (::BluetoothGetDeviceInfo(handle, &info) != ERROR_SUCCESS) return BtAuthResult::Failed;
  // The callback gets a pointer to this local, so it has to outlive the registration; that is why
  // unregistering comes before the return.
  PinAnswer answer{handle, address, pin};
  HBLUETOOTH_AUTHENTICATION_REGISTRATION registration = nullptr;
  // If registering fails, pairing is still tried, just without our PIN answer, and there is no
  // registration to remove afterwards.
  const bool answering =
      ::BluetoothRegisterForAuthenticationEx(&info, &registration, AnswerPairing, &answer) == ERROR_SUCCESS;
  const DWORD result = static_cast<DWORD>(
      ::BluetoothAuthenticateDeviceEx(nullptr, handle, &info, nullptr, MITMProtectionNotRequiredBonding));
  if (answering) ::BluetoothUnregisterAuthentication(registration);
  if (result == ERROR_SUCCESS) return BtAuthResult::Paired;
  // Windows reports a device that is already authenticated this way, so it counts as success for
  // the caller.
  if (Is(result, ERROR_NO_MORE_ITEMS)) return BtAuthResult::AlreadyPaired;
  return BtAuthResult::Failed;
}

// An unknown radio leaves both fields empty, meaning "not readable". Whether the radio accepts
// connections stands for pairable.
BtRadioMode WinBluetoothStack::GetRadioMode(const std::string& radio) {
  HANDLE handle = static_cast<HANDLE>(Radio(radio));
  if (!handle) return {};
  return BtRadioMode{::BluetoothIsDiscoverable(handle) != FALSE, ::BluetoothIsConnectable(handle) != FALSE};
}

// An empty field leaves that setting alone, and an unknown radio is ignored without a report.
void WinBluetoothStack::SetRadioMode(const std::string& radio, const BtRadioMode& mode) {
  HANDLE handle = static_cast<HANDLE>(Radio(radio));
  if (!handle) return;
  // Incoming connections first: discovery cannot be on without them.
  if (mode.pairable) ::BluetoothEnableIncomingConnections(handle, *mode.pairable);
  if (mode.discoverable) ::BluetoothEnableDiscovery(handle, *mode.discoverable);
}

BtServiceResult WinBluetoothStack::EnableSerialService(std::uint64_t address) {
  HANDLE radio = static_cast<HANDLE>(FirstRadio());
  // The lookup's result is not checked: if it fails, the record still carries the address and the
  // service call decides the outcome.
  BLUETOOTH_DEVICE_INFO info = InfoFor(address);
  ::BluetoothGetDeviceInfo(radio, &info);
  GUID service = SerialPortServiceClass_UUID;
  const DWORD result = ::BluetoothSetServiceState(radio, &info, &service, kServiceEnable);
  if (result == ERROR_SUCCESS) return BtServiceResult::Enabled;
  // The service was enabled before.
  if (result == static_cast<DWORD>(E_INVALIDARG)) return BtServiceResult::AlreadyEnabled;
  return BtServiceResult::Failed;
}

std::optional<std::vector<std::string>> WinBluetoothStack::InstalledServices(std::uint64_t address, std::size_t room) {
  HANDLE radio = static_cast<HANDLE>(FirstRadio());
  BLUETOOTH_DEVICE_INFO info = InfoFor(address);
  ::BluetoothGetDeviceInfo(radio, &info);
  // At least one element, so that data() points at real storage even when room is 0.
  std::vector<GUID> guids(std::max<std::size_t>(room, 1));
  // Goes in as the capacity and comes back as the number of services. With more services than room
  // the call reports an error, and the caller gets nothing instead of a cut list.
  DWORD count = static_cast<DWORD>(room);
  if (::BluetoothEnumerateInstalledServices(radio, &info, &count, guids.data()) != ERROR_SUCCESS) return std::nullopt;
  std::vector<std::string> services;
  for (DWORD i = 0; i < count && i < room; ++i) services.push_back(GuidText(guids[i]));
  return services;
}

// Blocks until the printer answers or the system gives up. *out is written on success alone, so
// after an error the caller has no socket to close.
int WinBluetoothStack::Connect(std::uint64_t address, const std::string& serviceClass, BtSocket* out) {
  const std::optional<GUID> service = GuidFromText(serviceClass);
  if (!service) return WSAEINVAL;
  SOCKET s = ::socket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM);
  if (s == INVALID_SOCKET) return ::WSAGetLastError();
  // Channel 0: the system finds the channel from the service class.
  SOCKADDR_BTH peer{};
  peer.addressFamily = AF_BTH;
  peer.btAddr = address;
  peer.serviceClassId = *service;
  peer.port = 0;
  if (::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    // Read before closesocket, which may replace the thread's last error.
    const int error = ::WSAGetLastError();
    ::closesocket(s);
    return error;
  }
  *out = static_cast<BtSocket>(s);
  return 0;
}

namespace {
// Null selects the system's stack. An installed one is borrowed and not deleted here.
IBluetoothStack* g_stack = nullptr;
}  // namespace

// The Windows stack is built on the first call that finds no installed one, so a test that
// installs its own beforehand does not start Winsock here. References fetched earlier do not
// follow a later change.
IBluetoothStack& BluetoothStack() {
  if (g_stack) return *g_stack;
  static WinBluetoothStack stack;
  return stack;
}

void SetBluetoothStack(IBluetoothStack* stack) { g_stack = stack; }

// Part of the system here: nothing to load.
std::string BluetoothStackLoadError() { return {}; }

}  // namespace quillon
