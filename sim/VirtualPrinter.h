#pragma once
// A mini printer in software: it serves one end of a pty or socket the way the real printer
// serves its serial, Bluetooth or USB link, keeps what it was told, and misbehaves on request.
#include <QJsonObject>
#include <functional>
#include <memory>
#include <string>

#include "sim/PrinterState.h"

namespace quillon::sim {

class VirtualPrinter {
 public:
  explicit VirtualPrinter(Options options = {});
  ~VirtualPrinter();  // stops the thread
  VirtualPrinter(const VirtualPrinter&) = delete;
  VirtualPrinter& operator=(const VirtualPrinter&) = delete;

  // Serves fd (pty master, socket) on a thread of its own; the fd stays the caller's.
  void Start(int fd);
  void Stop();

  PrinterState State() const;  // a snapshot, thread-safe
  std::string StateJson() const;
  QJsonObject StateObject() const;
  // Waits until done holds for the state (checked after every change), or timeoutMs real ms pass.
  bool WaitFor(const std::function<bool(const PrinterState&)>& done, int timeoutMs) const;

  // Called on the printer's thread when the hang-up fault drops the link, after the printer
  // has stopped using the fd; whoever owns the fd closes it there. Set before Start.
  void SetHangUpHandler(std::function<void()> handler);
  bool HasHungUp() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// A printer on a fresh pseudo-terminal; SlavePath() is what the program under test opens.
class PtyPrinter {
 public:
  explicit PtyPrinter(Options options = {});
  ~PtyPrinter();
  PtyPrinter(const PtyPrinter&) = delete;
  PtyPrinter& operator=(const PtyPrinter&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  VirtualPrinter& Printer() { return *printer_; }

 private:
  void CloseMaster();

  int master_ = -1;
  std::string slavePath_;
  std::unique_ptr<VirtualPrinter> printer_;
};

}  // namespace quillon::sim
