#include "ports/bluetooth/RadioLeases.h"

#include <map>
#include <mutex>

namespace quillon::radio_leases {
namespace {

struct Lease {
  int links = 0;
  bool seen = false;
  BtRadioMode before;  // as the first link found it, until it is put back
};

std::mutex g_mutex;
std::map<std::string, Lease> g_leases;  // by radio

}  // namespace

void Take(IBluetoothStack& stack, const std::string& radio) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Lease& lease = g_leases[radio];
    // Kept while the radio is not put back: a last link may have had to leave it open (another
    // program's link was up on it), and the next one must not take that for how it was.
    if (!lease.seen) lease.before = stack.GetRadioMode(radio);
    lease.seen = true;
    ++lease.links;
  }
  stack.SetRadioMode(radio, BtRadioMode{true, true});
}

void Give(IBluetoothStack& stack, const std::string& radio) {
  BtRadioMode restore;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto found = g_leases.find(radio);
    if (found == g_leases.end() || found->second.links == 0 || --found->second.links > 0) return;
    // Only what was off is turned off again; a state that could not be read is left alone.
    if (found->second.before.discoverable == false) restore.discoverable = false;
    if (found->second.before.pairable == false) restore.pairable = false;
  }
  if (restore.discoverable.has_value() || restore.pairable.has_value()) stack.SetRadioMode(radio, restore);
  // Put back as it was, the radio is the user's again: the next link looks at it afresh.
  const bool putBack = !restore.discoverable || stack.GetRadioMode(radio).discoverable == false;
  std::lock_guard<std::mutex> lock(g_mutex);
  Lease& lease = g_leases[radio];
  if (putBack && lease.links == 0) lease.seen = false;
}

}  // namespace quillon::radio_leases
