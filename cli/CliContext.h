#pragma once
// The global options of quillon-cli and the link every command talks to a printer through.
#include <cstdint>
#include <memory>
#include <string>

#include "ports/Link.h"

namespace quillon::cli {

struct CliContext {
  std::string link;  // serial (when not given) | usb | bt
  std::string port;  // serial device path, or a printer's address with its kind (usb:PATH, bt:ADDRESS)
  std::uint32_t baud = 115200;
  std::string configFile;  // --config FILE
  std::string device;      // --device ADDRESS (Bluetooth)
  bool verbose = false;    // show the diagnostic log on stderr
  int exitCode = 0;

  // Loads the configuration file; false (and why on stderr) when it cannot be read.
  bool LoadConfiguration();
  // The link the options name, as an address: --port as it is when it says its kind, else
  // the --link kind with --port (serial) or --device (Bluetooth). Empty (and why on stderr)
  // when --port says another kind than --link or --device.
  std::string Address() const;
  // Loads the configuration and makes the link the options name, with the terminal as its
  // seam. Null (and why on stderr) when an option is unusable.
  Link* PrepareLink();
  // Loads the system's Bluetooth support now, on the main thread, where its Qt application
  // object must be made (a job opens its link on a worker). False, and why on stderr, when
  // it cannot be loaded.
  bool LoadBluetooth();
  // Ends the link, closing it if it is open; call before the terminal seam goes.
  void CloseLink();

 private:
  std::unique_ptr<Link> link_;
};

}  // namespace quillon::cli
