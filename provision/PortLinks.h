#pragma once
// A link for each printer a plan names by port (ports/LinkAddress.h): "bt:ADDRESS" for
// Bluetooth, "usb:PATH" for a USB printer at a hidraw node ("usb:" alone for the one with the
// configured IDs), a serial device otherwise.
#include <memory>
#include <optional>
#include <string>

#include "ports/LinkAddress.h"

namespace quillon::provision {

// The port's address; nothing, with the reason in error, for a port that names no printer.
std::optional<LinkAddress> PortAddress(const std::string& port, std::string& error);

// Null, with the reason in error, for a port that names no printer.
std::unique_ptr<Link> MakePortLink(const std::string& port, const LinkSettings& settings, IUserInterface& ui,
                                   LogBox* log, std::string& error);

}  // namespace quillon::provision
