#include "ports/bluetooth/RadioLeases.h"

#include <map>
#include <mutex>

namespace quillon::radio_leases {
namespace {

struct Lease {
  int links = 0;
  BtRadioMode before;
};

std::mutex g_mutex;
std::map<std::string, Lease> g_leases;  // by radio

}  // namespace

void Take(IBluetoothStack& stack, const std::string& radio) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Lease& lease = g_leases[radio];
    if (lease.links++ == 0) lease.before = stack.GetRadioMode(radio);
  }
  stack.SetRadioMode(radio, BtRadioMode{true, true});
}

void Give(IBluetoothStack& stack, const std::string& radio) {
  BtRadioMode restore;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto found = g_leases.find(radio);
    if (found == g_leases.end() || --found->second.links > 0) return;
    // Only what was off is turned off again; a state that could not be read is left alone.
    if (found->second.before.discoverable == false) restore.discoverable = false;
    if (found->second.before.pairable == false) restore.pairable = false;
    g_leases.erase(found);
  }
  if (restore.discoverable.has_value() || restore.pairable.has_value()) stack.SetRadioMode(radio, restore);
}

}  // namespace quillon::radio_leases
