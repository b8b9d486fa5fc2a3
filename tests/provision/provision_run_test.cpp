// A run's printer threads: a long watch must not keep every ended printer's thread (and its
// stack) until the run ends. A printer refused before it starts.
#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "../logo/LogoTestFiles.h"
#include "provision/ProvisionPlan.h"
#include "provision/ProvisionRun.h"
#include "provision/RunningSteps.h"
#include "tests/support/FakeHid.h"

namespace quillon::provision {
namespace {

// The process's mapped address space in kB.
long VmSizeKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmSize:") return (status >> value) ? value : 0;
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

// The plan with this text, from a file in `dir`.
ProvisionPlan Plan(const test::TempDir& dir, const std::string& text) {
  std::ofstream(dir.File("plan.ini")) << text;
  ProvisionPlan plan;
  std::string error;
  EXPECT_TRUE(LoadPlan(dir.File("plan.ini"), plan, error)) << error;
  return plan;
}

TEST(ProvisionRun, PrintersThatEndedAreJoinedWhileTheRunGoesOn) {
  // Every thread on the one main arena: on a busy machine a thread starting while the last
  // one is still on its way out would otherwise get an arena of its own (64 MB mapped each).
  // A sanitizer's allocator has no such arenas and ignores the call.
  ::mallopt(M_ARENA_MAX, 1);
  test::TempDir dir;
  const ProvisionPlan plan = Plan(dir, "[selftest]\n");
  RunningSteps out;
  ProvisionRun run(plan, out, 0);
  // Each printer fails at once: its port does not exist.
  const auto addAndWait = [&](int n) {
    run.Add({dir.File("no-such-tty"), n, 9600});
    ASSERT_TRUE(run.WaitForRunning(std::chrono::seconds(10)));
  };
  for (int n = 1; n <= 4; ++n) addAndWait(n);
  const long before = VmSizeKb();
  for (int n = 5; n <= 84; ++n) addAndWait(n);
  // Eighty unjoined threads keep eighty stacks of 8 MB mapped for good; joined ones leave a few
  // cached. On a busy machine the last few may still be on their way out (each joins the one
  // before it): they are given time to go.
  const auto grownKb = [&] { return VmSizeKb() - before; };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (grownKb() >= 256 * 1024 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LT(grownKb(), 256 * 1024);
  EXPECT_EQ(run.Finish().printers.size(), 84u);
}

// A printer the ledger refuses is reported failed with the reason, and its link is never opened.
TEST(ProvisionPrinter, APrinterProvisionedBeforeIsLeftUntouchedWhenRefused) {
  test::TempDir dir;
  const ProvisionPlan plan = Plan(dir, "[set]\nname = SHOP-{n:03}\n[selftest]\n");
  ASSERT_FALSE(plan.steps.empty());
  test::FakeHidBus bus;
  test::FakeHidDevice& device = bus.Add(0x0483, 0x5720);
  const std::string port = "usb:" + device.Info().path;
  RunningSteps out;
  PrinterControl control;
  const struct {
    std::string provisionedAs;
    const char* message;
  } cases[] = {{"SHOP-007", "provisioned before as 7 SHOP-007"}, {"", "provisioned before as 7"}};
  for (const auto& c : cases) {
    const PrinterResult result = ProvisionPrinter(plan, {port, 7, 9600, c.provisionedAs}, out, control);
    EXPECT_TRUE(result.finished);
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(result.steps[0].step, "set");
    EXPECT_EQ(result.steps[0].message, c.message);
    EXPECT_TRUE(out.Now().empty());
  }
  EXPECT_EQ(device.OpensTotal(), 0);
  // The same task without the refusal reaches for the printer (which takes no report, so the
  // step ends at once).
  device.failWrites = true;
  ProvisionPrinter(plan, {port, 7, 9600}, out, control);
  EXPECT_GT(device.OpensTotal(), 0);
}

}  // namespace
}  // namespace quillon::provision
