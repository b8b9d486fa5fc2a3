#pragma once
// SIGTERM and SIGHUP (the session ends, a service manager stops the program) close the
// desktop as its window's close does: a running transfer is stopped with its CANs, the links
// are closed, the radio put back; then the program dies of the signal. The handler only
// writes to a pipe; the work is done in the event loop.
#include <QObject>

class QSocketNotifier;

namespace quillon {

class QuitSignals : public QObject {
  Q_OBJECT

 public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;

  // Whether SIGTERM or SIGHUP has asked the program to end.
  static bool Arrived();

  // Call once the event loop has returned: dies of the signal that ended it, if one did.
  static void DieOfReceivedSignal();

 private:
  void OnSignal();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quillon
