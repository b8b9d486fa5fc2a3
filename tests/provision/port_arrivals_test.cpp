// Which ports a watching provisioning run takes on: only those that arrive after it starts.
#include <gtest/gtest.h>

#include <chrono>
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
  // Other tests may start printers meanwhile: look for these two only.
  test::VPrinterProcess before;
  PortArrivals arrivals;
  arrivals.Start();
  test::VPrinterProcess after;
  bool afterArrived = false;
  bool beforeArrived = false;
  for (int i = 0; i < 250 && !afterArrived; ++i) {
    for (const auto& path : arrivals.Poll()) {
      afterArrived |= path == after.Path();
      beforeArrived |= path == before.Path();
    }
    if (!afterArrived) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(afterArrived);
  EXPECT_FALSE(beforeArrived);
}

}  // namespace
}  // namespace quillon::provision
