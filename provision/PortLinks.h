#pragma once
// A link for each printer a plan names by port: "bt:ADDRESS" for Bluetooth, "usb:PATH" for a
// USB printer at a hidraw node ("usb:" alone for the one with the configured IDs), anything
// else a serial device.
#include <cstdint>
#include <memory>
#include <string>

#include "ports/Link.h"

namespace quillon::provision {

// Null, with the reason in error, for a port that names no usable link (a bad address).
std::unique_ptr<Link> MakePortLink(const std::string& port, std::uint32_t baud, IUserInterface& ui, LogBox* log,
                                   std::string& error);

}  // namespace quillon::provision
