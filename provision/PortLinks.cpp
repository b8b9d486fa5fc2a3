/*
 * Turns a port's text into an address, and the address into a link. MakePortLink asks PortAddress
 * first, so both refuse a port for the same reason.
 */
#include "provision/PortLinks.h"

#include "base/TextFormat.h"
#include "provision/ProvisionTexts.h"

namespace quillon::provision {

std::optional<LinkAddress> PortAddress(const std::string& port, std::string& error) {
  AddressProblem problem = AddressProblem::None;
  std::optional<LinkAddress> address = ParseLinkAddress(port, &problem);
  if (problem == AddressProblem::NotBtAddress)
    error = FormatText(texts::kNotBtPortFormat, port.substr(port.find(':') + 1).c_str());
  else if (problem == AddressProblem::Empty) error = texts::kEmptyPort;
  // The error is written for the two problems above and otherwise keeps what the caller had in it.
  return address;
}

std::unique_ptr<Link> MakePortLink(const std::string& port, const LinkSettings& settings, IUserInterface& ui,
                                   LogBox* log, std::string& error) {
  const std::optional<LinkAddress> address = PortAddress(port, error);
  return address ? MakeLink(*address, settings, ui, log) : nullptr;
}

}  // namespace quillon::provision
