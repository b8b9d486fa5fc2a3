#pragma once
// The global options of quillon-cli and what every command needs before it talks to a printer.
#include <cstdint>
#include <string>

namespace quillon::cli {

struct CliContext {
  std::string link = "serial";  // serial | usb | bt
  std::string port;             // serial device path
  std::uint32_t baud = 115200;
  std::string configFile;       // --config FILE
  std::string device;           // --device ADDRESS (Bluetooth)
  bool verbose = false;         // show the diagnostic log on stderr
  int exitCode = 0;

  // Loads the configuration and sets the link globals from the options. Returns false (and
  // says why on stderr) when an option is unusable.
  bool PrepareLink();
};

}  // namespace quillon::cli
