#pragma once
// The radio modes that this program's Bluetooth links changed. The first link to open a radio to
// others remembers how it was, and only the last one to let go puts it back: one link's end must
// not close the radio under another's (BlueZ drops an adapter's links when it stops being
// discoverable, since it stops it being connectable too). Left open for another program's link,
// it is put back by the program's next last link.
#include <string>

#include "ports/bluetooth/BluetoothStack.h"

namespace quillon::radio_leases {

// Makes the radio discoverable and pairable for one more link.
void Take(IBluetoothStack& stack, const std::string& radio);
// One link less; the last puts back what was off before the first.
void Give(IBluetoothStack& stack, const std::string& radio);

}  // namespace quillon::radio_leases
