// Which ports a watching provisioning run takes on: only those that arrive after it starts.
#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <string>
#include <thread>

#include "provision/PortArrivals.h"
#include "tests/support/VPrinterProcess.h"

namespace quillon::provision {
namespace {

TEST(PortArrivals, OnlyPortsThatAppearLaterAreReportedOnceEach) {
  std::vector<std::string> listed = {"/dev/ttyUSB0", "/dev/pts/3"};
  PortArrivals arrivals([&] { return listed; });
  arrivals.Start();
  EXPECT_TRUE(arrivals.Poll().empty());
  listed = {"/dev/ttyUSB0", "/dev/pts/3", "/dev/pts/7", "/dev/ttyUSB1", "/dev/pts/7"};
  EXPECT_EQ(arrivals.Poll(), (std::vector<std::string>{"/dev/pts/7", "/dev/ttyUSB1"}));
  EXPECT_TRUE(arrivals.Poll().empty());
  // Unplugged and plugged again: another printer on the same adapter.
  listed = {"/dev/ttyUSB0", "/dev/pts/3", "/dev/pts/7"};
  EXPECT_TRUE(arrivals.Poll().empty());
  listed = {"/dev/ttyUSB0", "/dev/pts/3", "/dev/pts/7", "/dev/ttyUSB1"};
  EXPECT_EQ(arrivals.Poll(), std::vector<std::string>{"/dev/ttyUSB1"});
}

TEST(PortArrivals, AVirtualPrinterStartedLaterArrivesAndOneRunningBeforeDoesNot) {
  // Other tests may start printers meanwhile: look for these only.
  test::VPrinterProcess before;
  PortArrivals arrivals;
  arrivals.Start();
  // Another test's pty listed at the start and let go of since can hand its number to ours: that
  // port was never seen to go, so it is no arrival. Another printer is started then, the earlier
  // ones kept so that it gets a number of its own.
  std::list<test::VPrinterProcess> later;
  bool laterArrived = false;
  bool beforeArrived = false;
  for (int attempt = 0; attempt < 3 && !laterArrived; ++attempt) {
    const std::string path = later.emplace_back().Path();
    for (int i = 0; i < 250 && !laterArrived; ++i) {
      for (const auto& arrived : arrivals.Poll()) {
        laterArrived |= arrived == path;
        beforeArrived |= arrived == before.Path();
      }
      if (!laterArrived) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_TRUE(laterArrived);
  EXPECT_FALSE(beforeArrived);
}

}  // namespace
}  // namespace quillon::provision
