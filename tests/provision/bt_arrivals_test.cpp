// Which Bluetooth devices a watch takes, round after round of searching.
#include <gtest/gtest.h>

#include <algorithm>

#include "ports/bluetooth/BtAddress.h"
#include "provision/BtArrivals.h"

namespace quillon::provision {
namespace {

// The parsed address is dereferenced without a check, so the text passed here must be a valid
// Bluetooth address.
RemoteDev Dev(const std::string& name, const std::string& address) { return {name, *ParseBtAddress(address)}; }

class BtArrivalsTest : public ::testing::Test {
 protected:
  // The callback answers whether provisioning failed on a port; in this fixture no port has
  // failed.
  BtArrivals arrivals{"KELVANE", [](const std::string&) { return false; }};
};

TEST_F(BtArrivalsTest, PrintersAreTakenOnceAndOthersSaidOnceWhileANamelessDeviceWaitsForItsName) {
  const RemoteDev first = Dev("KELVANE", "00:1b:35:0a:bc:de");
  const RemoteDev phone = Dev("Phone", "00:1b:35:0a:bc:e1");
  const RemoteDev unnamed = Dev("", "00:1b:35:0a:bc:df");
  const RemoteDev named = Dev("kelvane", "00:1b:35:0a:bc:df");
  const RemoteDev longer = Dev("KELVANE-2", "00:1b:35:0a:bc:e0");

  // The first printer is listed twice in one round and must be taken once. The nameless device
  // appears in neither result, so it stays open for a later round.
  BtArrivals::Seen seen = arrivals.Round({first, phone, unnamed, first});
  EXPECT_EQ(seen.taken, std::vector<std::string>{"bt:00:1b:35:0a:bc:de"});
  ASSERT_EQ(seen.ignored.size(), 1u);
  EXPECT_EQ(seen.ignored[0].port, "bt:00:1b:35:0a:bc:e1");
  EXPECT_EQ(seen.ignored[0].name, "Phone");

  // The device at bc:df now has a name and is taken. "KELVANE-2" is ignored: the whole name has to
  // match, not just its beginning.
  seen = arrivals.Round({first, phone, named, longer});
  EXPECT_EQ(seen.taken, std::vector<std::string>{"bt:00:1b:35:0a:bc:df"}) << "its name came, in any letter case";
  ASSERT_EQ(seen.ignored.size(), 1u);
  EXPECT_EQ(seen.ignored[0].port, "bt:00:1b:35:0a:bc:e0");

  seen = arrivals.Round({first, phone, named, longer});
  EXPECT_TRUE(seen.taken.empty());
  EXPECT_TRUE(seen.ignored.empty());
}

// Each case: how the printer's provisioning ended before it left the list and came back.
TEST_F(BtArrivalsTest, APrinterIsTakenAgainOnlyWhenItFailedAndCameBack) {
  struct Case {
    const char* what;
    bool failedBefore;
    bool leaves;
    bool takenAgain;
  };
  const Case cases[] = {
      {"failed, then gone and back", true, true, true},
      {"failed, never gone", true, false, false},
      {"provisioned, then gone and back", false, true, false},
  };
  const std::string port = "bt:00:1b:35:0a:bc:de";
  const RemoteDev printer = Dev("KELVANE", "00:1b:35:0a:bc:de");
  const RemoteDev other = Dev("KELVANE", "00:1b:35:0a:bc:df");
  for (const Case& c : cases) {
    // Reports a failure for the one port under test and only in the cases that ask for it.
    BtArrivals fresh("KELVANE", [&](const std::string& p) { return p == port && c.failedBefore; });
    ASSERT_EQ(fresh.Round({printer}).taken, std::vector<std::string>{port}) << c.what;
    if (c.leaves) {
      // A round that lists only the other printer is how this one leaves the list.
      EXPECT_EQ(fresh.Round({other}).taken.size(), 1u) << c.what;
    }
    const std::vector<std::string> back = fresh.Round({printer, other}).taken;
    // Counts the one port, because in the case without a departure the other printer is new in
    // this round and is taken as well.
    EXPECT_EQ(std::count(back.begin(), back.end(), port), c.takenAgain ? 1 : 0) << c.what;
    EXPECT_EQ(fresh.Round({printer, other}).taken, std::vector<std::string>{}) << c.what << ": once per coming back";
  }
}

}  // namespace
}  // namespace quillon::provision
