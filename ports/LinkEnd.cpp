/*
 * Closes a link only when it is Bluetooth and its port exists and is open.
 */
#include "ports/LinkEnd.h"

#include "ports/VirtualPort.h"

namespace quillon {

void EndLink(Link& link) {
  if (link.Kind() == PORT_BT && link.Port() && link.Port()->IsOpen()) link.Close();
}

}  // namespace quillon
