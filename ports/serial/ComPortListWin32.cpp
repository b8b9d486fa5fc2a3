// The COM ports of a Windows machine: the system's DOS device names and its serial device map
// list the ports, Plug and Play adds a readable name for the ones it installed (USB adapters).
#include "ports/serial/ComPortList.h"

#include "base/Utf16Win32.h"

#include <windows.h>
// After windows.h: the device class GUIDs need its types.
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace quillon {
namespace {

// The wide calls throughout: the narrow ones answer in the ANSI code page, and a driver's
// name for its port may be in any language.
std::string RegistryText(HKEY key, const wchar_t* name) {
  wchar_t value[256] = {};
  DWORD size = sizeof value - sizeof value[0];
  DWORD type = 0;
  if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  return Utf8FromUtf16(std::wstring_view(value, wcsnlen(value, size / sizeof value[0])));
}

// "USB Serial Port (COM3)" names its port at the end; the list shows the port on its own.
std::string WithoutPortName(std::string name, const std::string& port) {
  const std::string suffix = " (" + port + ")";
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    name.erase(name.size() - suffix.size());
  return name;
}

// Port name -> friendly name, for the ports Plug and Play installed.
std::map<std::string, std::string> PlugAndPlayNames() {
  std::map<std::string, std::string> names;
  HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return names;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    const std::string port = RegistryText(key, L"PortName");
    ::RegCloseKey(key);
    if (port.empty()) continue;
    wchar_t friendly[256] = {};
    if (::SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                            reinterpret_cast<BYTE*>(friendly), sizeof friendly - sizeof friendly[0],
                                            nullptr))
      names[port] = WithoutPortName(Utf8FromUtf16(friendly), port);
  }
  ::SetupDiDestroyDeviceInfoList(set);
  return names;
}

void AddPort(std::vector<std::string>& ports, const std::string& port) {
  if (!port.empty() && std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
}

// The DOS device names that are COM ports (COM3, com10), in the system's order, as COMn.
void AddDosDevicePorts(std::vector<std::string>& ports) {
  std::vector<wchar_t> names(65535);
  const DWORD n = ::QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()));
  if (n == 0) return;
  for (const wchar_t* name = names.data(); *name && name < names.data() + n; name += std::wcslen(name) + 1) {
    if (std::wcslen(name) <= 3 || ::_wcsnicmp(name, L"COM", 3) != 0) continue;
    const int number = static_cast<int>(std::wcstol(name + 3, nullptr, 10));
    if (number > 0) AddPort(ports, "COM" + std::to_string(number));
  }
}

// The serial device map: every port a serial driver has announced.
void AddDeviceMapPorts(std::vector<std::string>& ports) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameChars = sizeof name / sizeof name[0];
    wchar_t data[256] = {};
    DWORD dataSize = sizeof data - sizeof data[0];
    DWORD type = 0;
    const LONG result =
        ::RegEnumValueW(key, i, name, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result == ERROR_SUCCESS && type == REG_SZ)
      AddPort(ports, Utf8FromUtf16(std::wstring_view(data, wcsnlen(data, dataSize / sizeof data[0]))));
  }
  ::RegCloseKey(key);
}

}  // namespace

bool EnumerateComPorts(std::vector<ComPortInfo>& ports) {
  ports.clear();
  std::vector<std::string> found;
  AddDosDevicePorts(found);
  AddDeviceMapPorts(found);
  std::map<std::string, std::string> named = PlugAndPlayNames();
  for (const std::string& port : found) {
    const auto it = named.find(port);
    ports.push_back({port, it != named.end() && !it->second.empty() ? it->second : "Serial port"});
    if (it != named.end()) named.erase(it);
  }
  // Installed but not (yet) in the device map: still worth offering.
  for (const auto& [port, name] : named) ports.push_back({port, name.empty() ? "Serial port" : name});
  return !ports.empty();
}

}  // namespace quillon
