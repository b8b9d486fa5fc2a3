#pragma once
// What a virtual printer is told to do, and what it has kept: the part of the printer a test
// looks at.
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::sim {

struct Faults {
  bool silent = false;              // never answers anything
  bool noOk = false;                // answers command lines without "OK" ("ERROR\r\n")
  int nakBlock = 0, nakTimes = 0;   // refuse block N (1-based) with NAK k times
  int cancelAtBlock = 0;            // answer block N with CAN CAN
  int loseAckAtBlock = 0;           // swallow the ACK of block N once (the sender times out and repeats it)
  bool neverAckEot = false;         // answer EOT with NAK for ever
  int stopAtBlock = 0;              // stop answering from block N on
  bool checksumMode = false;        // start requests are NAK (checksum mode), not 'C'
  bool startOnly = false;           // keeps asking to start for ever and answers every block with another request
  bool hangUpAfterCommand = false;  // closes its end after the next command line (a dropped link)
  int unplugAfterBytes = 0;         // once N bytes have come in, USB: the device goes (a pulled cable);
                                    // Bluetooth: the controller powers off (a printer switched off)
};

struct Options {
  Faults faults{};
  bool upgradeMode = false;  // switched on with Feed held: sends start requests until a transfer begins
  bool pace = false;         // emulate wire time at the current line rate (10 bit times per byte) both ways
  std::uint32_t initialBaud = 115200;
  bool followLineRate = true;  // on a tty: bytes sent at another rate than the printer's are not understood
  std::string statePath{};     // rewrite this JSON file after every change
  std::string logoPngDir{};    // write each stored logo as a PNG here
  // A USB HID device through /dev/uhid instead of a pty; IDs 0 take the configured ones.
  bool hid = false;
  std::string uhidPath = "/dev/uhid";
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  // A printer's Bluetooth module on each of these controllers ("hci1") instead of a pty; it
  // announces btName and pairs with btPin (empty: the configured ones), which are also the
  // name and PIN the printer's state starts with.
  bool bluetooth = false;
  std::vector<std::string> controllers{};
  std::string btName{};
  std::string btPin{};
};

struct ReceivedImage {
  std::string kind;  // "font" | "firmware" | "logo"
  std::string name;
  int slot = -1;
  std::vector<std::uint8_t> data;
  std::string sha256;  // of data, lower-case hex; filled in when the image is stored
};

struct PrinterState {
  int baud_index = 5;
  std::string time;
  std::string device_name = "KELVANE";
  std::string pin = "0000";
  int autobind = 0;
  int language = -1;
  int font = 0;
  int bold = 0;
  int underline = 0;
  int reverse = 0;
  int selftest_count = 0;
  int autotest_minutes = 0;
  std::vector<std::string> commands;                // every command line, without CR LF, in order
  std::vector<std::vector<std::uint8_t>> settings;  // every setting sequence as received (bytes)
  std::vector<std::uint8_t> console;                // bytes that were neither a command line nor a setting sequence
  std::vector<ReceivedImage> images;
  std::uint64_t garbled_bytes = 0;  // bytes received at a line rate other than the printer's
  int host_cancels = 0;             // transfers the host ended with its CANs
};

}  // namespace quillon::sim
