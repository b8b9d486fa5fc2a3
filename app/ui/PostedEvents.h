#pragma once
// What the closing windows left queued, delivered while the application still stands.

namespace quillon {

// Call after the windows are gone and before the application object is destroyed. An
// animation that was running when its widget went stops Qt's animation timer only through
// queued calls; undelivered, that timer is still running when the process ends and is
// stopped after Qt's thread data is gone, which crashes the Windows build at exit.
void DeliverPostedEventsBeforeQuit();

}  // namespace quillon
