/*
 * Turns the program's arguments into Options, filling fields as it walks the list and stopping at
 * the first bad argument with a message in error. Fault texts go through ParseFault, which adds to
 * the one Faults struct inside the options. Rules that tie arguments to each other are checked
 * after the walk, so their order on the command line does not matter. On failure the options may
 * already be partly filled.
 */
#include "sim/ProgramArgs.h"
#include "protocol/Commands.h"

#include <charconv>

namespace quillon::sim {
namespace {

// Needs the whole text to be a number above zero. out can be written even when this returns false:
// "12x" leaves 12 in it and "0" leaves 0, so use it only after true.
bool ParsePositive(const std::string& text, int& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && ptr == end && out > 0;
}

// Splits "name:a:b" into its parts.
std::vector<std::string> Parts(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // "nak:3:2" gives "nak", "3" and "2". The piece after the last colon is added below, so "stop:"
  // gives an empty second part, which ParsePositive then turns down.
  for (std::size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
    parts.push_back(text.substr(start, colon - start));
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

// Nothing ties this text to the parsers below, so a new argument or fault has to be added here by
// hand.
const char* const kProgramUsage =
    "usage: quillon-vprinter [--state FILE] [--fault F]... [--upgrade-mode] [--pace] [--baud N]\n"
    "                        [--any-baud] [--logo-png DIR] [--hid [--vid HEX] [--pid HEX]]\n"
    "                        [--bluetooth --controller hciN... [--name NAME] [--pin PIN]]\n"
    "  --fault F   silent | no-ok | nak:N:K | cancel:N | lose-ack:N | no-eot-ack | stop:N |\n"
    "              checksum | c-only | hangup | unplug:N (with --hid: the device goes; with\n"
    "              --bluetooth: the controller powers off) (repeatable)\n"
    "  --hid       a USB HID device through /dev/uhid instead of a pty, with the configured\n"
    "              vendor and product IDs unless --vid/--pid give them\n"
    "  --bluetooth a printer's Bluetooth module on each --controller (through BlueZ; root, for\n"
    "              PIN pairing): it announces NAME, pairs with PIN (default: the configured\n"
    "              ones) and offers the serial port on RFCOMM channel 1. With several\n"
    "              controllers each printer's --state file has \"-hciN\" before its extension\n"
    "  --baud N    the printer's rate at power-on (one of 9600 14400 19200 38400 57600 115200\n"
    "              4800 1200; default 115200)\n"
    "  --any-baud  understand bytes whatever line rate the host has set\n"
    "  --pace      take each byte's wire time at the printer's rate (10 bits a byte) before\n"
    "              answering, as a slow line does\n";

bool ParseFault(const std::string& text, Faults& f) {
  const std::vector<std::string> p = Parts(text);
  // Parts returns at least one element, even for an empty text, so p[0] exists.
  const std::string& name = p[0];
  // The number of parts decides which names are tried: "silent:1" and a bare "cancel" both fail,
  // because each name is known in one form only.
  if (p.size() == 1) {
    if (name == "silent") f.silent = true;
    else if (name == "no-ok") f.noOk = true;
    else if (name == "no-eot-ack") f.neverAckEot = true;
    else if (name == "checksum") f.checksumMode = true;
    else if (name == "c-only") f.startOnly = true;
    else if (name == "hangup") f.hangUpAfterCommand = true;
    else return false;
    return true;
  }
  if (p.size() == 2) {
    int n = 0;
    if (!ParsePositive(p[1], n)) return false;
    if (name == "cancel") f.cancelAtBlock = n;
    else if (name == "lose-ack") f.loseAckAtBlock = n;
    else if (name == "stop") f.stopAtBlock = n;
    else if (name == "unplug") f.unplugAfterBytes = n;
    else return false;
    return true;
  }
  int n = 0, k = 0;
  // Both numbers are parsed before either is stored, so a bad count leaves an earlier nak fault
  // untouched.
  if (p.size() != 3 || name != "nak" || !ParsePositive(p[1], n) || !ParsePositive(p[2], k)) return false;
  f.nakBlock = n;
  f.nakTimes = k;
  return true;
}

bool ParseProgramArgs(const std::vector<std::string>& args, Options& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Steps i onto the value, so the loop does not take it for an argument. Whatever follows is
    // taken, even if it starts with dashes: "--state --pace" makes "--pace" the path.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (arg == "--state") {
      if (!value(options.statePath)) return false;
    } else if (arg == "--logo-png") {
      if (!value(options.logoPngDir)) return false;
    } else if (arg == "--fault") {
      if (!value(v)) return false;
      // Repeated faults add up, as each sets its own fields; giving the same one again replaces
      // its numbers.
      if (!ParseFault(v, options.faults)) {
        error = "unknown fault: " + v;
        return false;
      }
    } else if (arg == "--baud") {
      if (!value(v)) return false;
      int baud = 0;
      // The number must also be in the printer's rate table; a negative index means it is not.
      if (!ParsePositive(v, baud) || cmd::BaudIndexFromRate(static_cast<std::uint32_t>(baud)) < 0) {
        error = "the printer has no baud rate " + v;
        return false;
      }
      options.initialBaud = static_cast<std::uint32_t>(baud);
    } else if (arg == "--upgrade-mode") {
      options.upgradeMode = true;
    } else if (arg == "--pace") {
      options.pace = true;
    } else if (arg == "--hid") {
      options.hid = true;
    } else if (arg == "--vid" || arg == "--pid") {
      if (!value(v)) return false;
      std::uint32_t id = 0;
      // Base 16 takes no "0x" prefix: "0x1A" stops at the x and is refused, while "1A" gives 26.
      // Zero is refused too, because in Options it means the configured ID.
      const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), id, 16);
      if (v.empty() || ec != std::errc() || ptr != v.data() + v.size() || id == 0 || id > 0xFFFF) {
        error = arg + " takes a hexadecimal ID from 1 to FFFF, not " + v;
        return false;
      }
      (arg == "--vid" ? options.vendorId : options.productId) = static_cast<std::uint16_t>(id);
    } else if (arg == "--bluetooth") {
      options.bluetooth = true;
    } else if (arg == "--controller") {
      if (!value(v)) return false;
      options.controllers.push_back(v);
    } else if (arg == "--name" || arg == "--pin") {
      if (!value(v)) return false;
      // An empty text in Options means not given, so an explicit empty value would be silently
      // replaced by the configured one.
      if (v.empty()) {
        error = arg + " needs a value";
        return false;
      }
      (arg == "--name" ? options.btName : options.btPin) = v;
    } else if (arg == "--any-baud") {
      options.followLineRate = false;
    } else {
      error = "unknown argument: " + arg;
      return false;
    }
  }
  if (options.hid && options.bluetooth) {
    error = "--hid and --bluetooth cannot be used together";
    return false;
  }
  if (options.faults.unplugAfterBytes > 0 && !options.hid && !options.bluetooth) {
    error = "--fault unplug:N needs --hid or --bluetooth";
    return false;
  }
  // True when just one of the two was given; the message then names the missing one.
  if (options.bluetooth != !options.controllers.empty()) {
    error = options.bluetooth ? "--bluetooth needs --controller hciN" : "--controller needs --bluetooth";
    return false;
  }
  if (!options.bluetooth && (!options.btName.empty() || !options.btPin.empty())) {
    error = "--name and --pin need --bluetooth";
    return false;
  }
  return true;
}

}  // namespace quillon::sim
