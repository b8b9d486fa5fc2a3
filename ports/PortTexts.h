#pragma once
// Every text the links show the user, in one place, exactly as the user sees it.
namespace quillon::texts {

// Every link's.
inline constexpr const char* kNoComPort = "Please set COM port first！";
inline constexpr const char* kLinkBusy = "Serial port is busy!";
inline constexpr const char* kLinkInUse = "A download is running on this link. Wait until it has ended, or cancel it.";

// Summaries of a failed opening, as the main window shows them.
inline constexpr const char* kSerialOpenFailed = "Open Serial Port Failed!";
inline constexpr const char* kUsbOpenFailed = "Open USB Port Failed!";
inline constexpr const char* kBluetoothOpenFailed = "Connect to bluetooth device failed!";
// Why a USB printer could not be opened.
inline constexpr const char* kUsbNoAccessFormat =
    " The printer at %s is there, but this account has no permission to open it. Install the udev rule:"
    " quillon-cli usb rule | sudo tee /etc/udev/rules.d/60-quillon.rules, then"
    " sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw.";
// Why a serial port could not be opened, when the system refused it to this account.
inline constexpr const char* kSerialNoAccess =
    " This account has no permission to use the port: add it to the group dialout"
    " (sudo usermod -aG dialout $USER), then log out and in again.";
// What to do about a serial port that another program holds, or that is not there.
inline constexpr const char* kSerialBusyNextStep =
    " Another program is using the port: close it (a terminal, a modem manager, another Quillon), then open the"
    " port again.";
inline constexpr const char* kSerialGoneNextStep =
    " The port is not there: plug the printer's cable in again, then choose the port anew from the refreshed"
    " list.";
inline constexpr const char* kUsbNotFoundFormat = " No USB printer with VID %04X and PID %04X is connected.";

// Serial.
inline constexpr const char* kSerialReadFailedFormat = "CSerialPort::Read, Failed in call to ReadFile, Error:%d\n";

// Bluetooth.
inline constexpr const char* kNoRadio = "Local BlueTooth device is not found!";
inline constexpr const char* kNoDevice = "Not found any BlueTooth device!";
inline constexpr const char* kDeviceInfoFailed = "Get remote bluetooth device info failed!";
inline constexpr const char* kAuthenticateFailed = "Authenticate with remote bluetooth device  failed!";
inline constexpr const char* kSerialServiceFailed = "Start SPP service failed!";
inline constexpr const char* kServicesFailed = "Enumerate Installed Services's  GUID failed!";
inline constexpr const char* kConnectFailed = "Connect romote device failed!";
// Why Linux's Bluetooth backend (its own module) is not there to use.
inline constexpr const char* kBtModuleNotFoundFormat =
    "Bluetooth support could not be loaded: not found (looked for %s)";
inline constexpr const char* kBtModuleFailedFormat = "Bluetooth support could not be loaded: %s";
inline constexpr const char* kBtModuleOtherVersionFormat =
    "Bluetooth support could not be loaded: %s belongs to another version of Quillon";

// The choice among several printers.
inline constexpr const char* kChooserTitle = "Finded remote devices";
inline constexpr const char* kChooserPrompt = "Please select one device:";
inline constexpr const char* kChooserNameColumn = "Name";
inline constexpr const char* kChooserAddressColumn = "Address(MAC)";
inline constexpr const char* kChooseOneFirst = "Please Select One Device first!";

}  // namespace quillon::texts
