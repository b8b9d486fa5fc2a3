// A window closed while one of its animations runs must not leave Qt's animation timer running
// into the process's end (on Windows that timer is stopped after Qt's thread data is gone,
// and the program crashes as it exits).
#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QVariantAnimation>
#include <QWidget>
#include <memory>

#include "app/ui/PostedEvents.h"

namespace quillon {
namespace {

// Stands in for Qt's own driver, whose running state is what a live timer at exit means.
class WatchedDriver : public QAnimationDriver {
 public:
  ~WatchedDriver() override { uninstall(); }
};

TEST(PostedEventsBeforeQuit, StopTheAnimationTimerOfAWindowClosedMidAnimation) {
  WatchedDriver driver;
  driver.install();
  auto window = std::make_unique<QWidget>();
  auto* animation = new QVariantAnimation(window.get());
  animation->setStartValue(0);
  animation->setEndValue(100);
  animation->setDuration(60000);
  animation->start();
  // The animation's timers start through queued calls too.
  for (int round = 0; round < 4 && !driver.isRunning(); ++round) QCoreApplication::sendPostedEvents();
  ASSERT_TRUE(driver.isRunning());

  window.reset();
  EXPECT_TRUE(driver.isRunning()) << "the animation's end is only queued so far";

  DeliverPostedEventsBeforeQuit();
  EXPECT_FALSE(driver.isRunning());
}

}  // namespace
}  // namespace quillon
