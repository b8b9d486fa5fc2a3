// A run's printers checked against its plan before any is touched: one port given twice under
// two names, printers that would share a name, numbers past the largest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "../logo/LogoTestFiles.h"
#include "provision/RunChecks.h"

namespace quillon::provision {
namespace {

ProvisionPlan NamingPlan(const std::string& name, bool sameNameAllowed = false) {
  PlanStep set;
  set.kind = StepKind::Set;
  set.line = 3;
  set.values.deviceName = name;
  return ProvisionPlan{"plan.ini", {set}, sameNameAllowed};
}

struct RunCase {
  const char* what;
  ProvisionPlan plan;
  std::vector<std::string> ports;
  int first;
  bool watch;
  std::vector<std::string> problems;  // each a part of one line, in order
  // Numbers fixed for single printers, in the order of the ports. A 0 leaves the printer to the
  // normal count: with first 1 and {0, 1000} the names are SHOP-001 and SHOP-1000.
  std::vector<int> pinned = {};
};

class RunChecks : public ::testing::Test {
 protected:
  // An ordinary file plays the port and a symbolic link gives it a second path. The file is
  // created first so that the link leads to something that exists and both paths can be resolved
  // to one place.
  void SetUp() override {
    std::ofstream(dir_.File("ttyUSB0")) << "";
    ASSERT_EQ(::symlink(dir_.File("ttyUSB0").c_str(), dir_.File("by-path").c_str()), 0);
  }
  test::TempDir dir_;
};

TEST_F(RunChecks, RefuseWhatWouldGoWrongOnThePrinters) {
  const std::string tty = dir_.File("ttyUSB0");
  const std::string link = dir_.File("by-path");
  // Where two printers clash, the problem is reported for the later one and refers back to the
  // first: three ports named KIOSK give two problems, both pointing at /dev/a. An empty name sets
  // none and so never clashes. Starting from 998, three ports get 998, 999 and 1000; starting from
  // INT_MAX, the second port has no number left. The /dev/a paths need not exist.
  const RunCase cases[] = {
      {"DistinctPortsAndNames", NamingPlan("SHOP-{n:03}"), {tty, "bt:00:1B:35:0A:BC:DE"}, 1, false, {}},
      {"PortThroughALink", NamingPlan("SHOP-{n}"), {tty, link}, 1, false, {link + ": the same port as " + tty}},
      {"AddressInAnotherCase",
       NamingPlan(""),
       {"bt:00:1b:35:0a:bc:de", "bt:00:1B:35:0A:BC:DE"},
       1,
       false,
       {"bt:00:1B:35:0A:BC:DE: the same port as bt:00:1b:35:0a:bc:de"}},
      {"OneNameForTwo",
       NamingPlan("KIOSK"),
       {"/dev/a", "/dev/b", "/dev/c"},
       1,
       false,
       {"plan.ini:3: for /dev/b: the name \"KIOSK\" is /dev/a's too", "for /dev/c: the name \"KIOSK\" is /dev/a's"}},
      {"OneNameAllowed", NamingPlan("KIOSK", true), {"/dev/a", "/dev/b"}, 1, false, {}},
      {"NoNameGiven", NamingPlan(""), {"/dev/a", "/dev/b"}, 1, true, {}},
      {"WatchingWithOneName", NamingPlan("KIOSK"), {}, 1, true, {"every printer would be named \"KIOSK\""}},
      {"WatchingWithNumbers", NamingPlan("KIOSK-{n}"), {}, 1, true, {}},
      // The width is a minimum: SHOP-999 is followed by SHOP-1000, a name of its own.
      {"PastThreeDigits", NamingPlan("SHOP-{n:03}"), {"/dev/a", "/dev/b", "/dev/c"}, 998, false, {}},
      {"PinnedPastThreeDigits", NamingPlan("SHOP-{n:03}"), {"/dev/a", "/dev/b"}, 1, false, {}, {0, 1000}},
      {"PinnedOntoAnotherName",
       NamingPlan("SHOP-{n}"),
       {"/dev/a", "/dev/b"},
       1,
       false,
       {"for /dev/b: the name \"SHOP-1\" is /dev/a's too"},
       {0, 1}},
      {"PastTheLargestNumber",
       NamingPlan("SHOP-{n}"),
       {"/dev/a", "/dev/b"},
       INT_MAX,
       false,
       {"past the largest number"}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> problems = CheckRun(c.plan, c.ports, c.first, c.watch, c.pinned);
    // The counts must agree before the loop below may index both lists. It also makes a case with
    // no expected problems fail on an unexpected one, whose text is then printed.
    ASSERT_EQ(problems.size(), c.problems.size()) << (problems.empty() ? "" : problems[0]);
    for (std::size_t i = 0; i < problems.size(); ++i)
      EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos) << problems[i];
  }
}

}  // namespace
}  // namespace quillon::provision
