#pragma once
// A virtual printer on the selected link (a pty for serial, a socket for the device link),
// a recording user interface, a page log box, and the clock running ten times faster.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "base/Clock.h"
#include "sim/VirtualPrinter.h"
#include "tests/protocol/DeviceLink.h"
#include "tests/support/DesktopLinkHolder.h"
#include "tests/support/RecordingUi.h"

namespace quillon::test {

// Asked from another thread: the recursive lock would let this one in even if it were leaked.
inline bool LockIsFree(Link& link) {
  return std::async(std::launch::async,
                    [&link] {
                      if (!link.TryLock(0)) return false;
                      link.Unlock();
                      return true;
                    })
      .get();
}

class PrinterFixture : public ::testing::Test, public test::DesktopLinkHolder {
 protected:
  void SetUp() override { ResetDesk(); }
  void TearDown() override {
    ResetDesk();
    device_.reset();
    pty_.reset();
  }

  // A printer on a pty, selected as the serial link, both at the given rate.
  sim::VirtualPrinter& SerialPrinter(std::uint32_t baud, sim::Faults faults = {}) {
    sim::Options options;
    options.initialBaud = baud;
    options.faults = faults;
    pty_ = std::make_unique<sim::PtyPrinter>(options);
    UseSerial(pty_->SlavePath(), baud);
    return pty_->Printer();
  }

  // A printer on the device link (selected as USB).
  sim::VirtualPrinter& DevicePrinter(sim::Faults faults = {}) {
    device_ = std::make_unique<DeviceLink>(*this);
    sim::Options options;
    options.faults = faults;
    return device_->StartPrinter(options);
  }

  // Between the cases of a table: a fresh desktop link and no printer.
  void NextCase() {
    pageLog.Clear();
    ui.Clear();
    ui.diagLog.Clear();
    ResetDesk();
    device_.reset();
    pty_.reset();
  }

  // What the printer got by the end of a complete parameter run: its last write, the
  // repeated bold, is held back by the printer until the line goes quiet.
  static sim::PrinterState Settled(sim::VirtualPrinter& printer) {
    printer.WaitFor(
        [](const sim::PrinterState& s) {
          return !s.settings.empty() && s.settings.back().size() == 3 && s.settings.back()[1] == 0x46;
        },
        2000);
    return printer.State();
  }

  // What the printer got after a run that stopped early, once anything held back is in.
  static sim::PrinterState Quiet(sim::VirtualPrinter& printer) {
    clock::SleepMs(1500);
    return printer.State();
  }

  RecordingUi ui;
  RecordingLogBox pageLog;
  clock::ScopedScale scale{0.1};
  std::unique_ptr<sim::PtyPrinter> pty_;
  std::unique_ptr<DeviceLink> device_;
};

}  // namespace quillon::test
