#pragma once
// Demo mode: a virtual printer inside the program on a pseudo-terminal, listed among the
// serial ports and selected, so every function can be tried without hardware. Windows has no
// pseudo-terminals: there it says so and the program starts without one.
#include <QObject>
#include <memory>
#include <string>

#include "app/DesktopLink.h"

namespace quillon {

namespace sim {
class PtyPrinter;
}

class CQuillonDlg;

class CDemoPrinter : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kPortLabel = "Virtual printer (demo)";
  static constexpr const char* kUpgradeModeText =
      "The demo printer now waits for a firmware upgrade, as a printer does when it is switched on with Feed "
      "held. Press Open, then on the Upgrade tab load a firmware file (*.bin) and press Upgrade. Firmware is "
      "always sent at 115200 baud, whatever rate the link was opened at.";
  static constexpr const char* kRestartedText = "The demo printer was restarted. Press Open to connect to it.";

  // The printer is offered on `link`, which outlives it.
  explicit CDemoPrinter(DesktopLink& link, QObject* parent = nullptr);
  ~CDemoPrinter() override;

  // Starts (or restarts) the printer, lists its port and makes the window select it. A
  // link open on the old printer is closed first. False, with the reason, on failure.
  bool Start(CQuillonDlg& window, bool upgradeMode, std::string* error = nullptr);
  // Adds the menu entries that restart it, normally or as if powered on with Feed held.
  void AddMenuEntries(CQuillonDlg& window);

  const std::string& PortPath() const { return path_; }
  sim::PtyPrinter* Printer() const { return printer_.get(); }

 private:
  void Restart(CQuillonDlg& window, bool upgradeMode);
  void Stop();

  // Shared: its type stays incomplete where no virtual printer is built (Windows).
  std::shared_ptr<sim::PtyPrinter> printer_;
  DesktopLink& link_;
  std::string path_;
};

}  // namespace quillon
