#include "app/ui/DemoPrinter.h"

#include <QAction>
#include <QMenu>
#include <exception>

#include "app/ui/QuillonDlg.h"
#include "base/LogLine.h"
#include "base/UserInterface.h"
#include "ports/serial/ComPortList.h"
#include "ports/serial/SerialPort.h"
#include "sim/VirtualPrinter.h"

namespace quillon {

CDemoPrinter::CDemoPrinter(DesktopLink& link, QObject* parent) : QObject(parent), link_(link) {}

CDemoPrinter::~CDemoPrinter() { Stop(); }

void CDemoPrinter::Stop() {
  if (!printer_) return;
  // The port must let go of the pty before the printer behind it goes away. A job that
  // still owns the link (one that outlived the window's wait) keeps it: the printer going
  // away ends its transfer.
  link_.LetGoOfSerialDevice(path_);
  UnregisterVirtualPrinterPort(path_);
  printer_.reset();
  path_.clear();
}

bool CDemoPrinter::Start(CQuillonDlg& window, bool upgradeMode, std::string* error) {
  Stop();
  sim::Options options;
  options.upgradeMode = upgradeMode;
  try {
    printer_ = std::make_unique<sim::PtyPrinter>(options);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  path_ = printer_->SlavePath();
  RegisterVirtualPrinterPort(path_, kPortLabel);
  window.SelectSerialPort(path_);
  AppendLogLine("Demo printer on " + path_ + (upgradeMode ? " (upgrade mode)" : ""));
  return true;
}

void CDemoPrinter::AddMenuEntries(CQuillonDlg& window) {
  QMenu* menu = window.ToolsMenu();
  menu->addSeparator();
  QAction* normal = menu->addAction(QStringLiteral("Restart Demo Printer"));
  QAction* upgrade = menu->addAction(QStringLiteral("Restart Demo Printer in &Upgrade Mode"));
  connect(normal, &QAction::triggered, this, [this, &window] { Restart(window, false); });
  connect(upgrade, &QAction::triggered, this, [this, &window] { Restart(window, true); });
  // A restart closes the link and replaces the printer: not while a job uses them.
  for (QAction* action : {normal, upgrade}) {
    action->setEnabled(!link_.Ownership().Claimed());
    connect(&window, &CQuillonDlg::linkBusyChanged, action, [action](bool busy) { action->setEnabled(!busy); });
  }
}

void CDemoPrinter::Restart(CQuillonDlg& window, bool upgradeMode) {
  if (!link_.Ownership().CheckUsable()) return;
  std::string error;
  if (!Start(window, upgradeMode, &error)) {
    Ui().ShowMessage("The demo printer could not be started: " + error);
    return;
  }
  Ui().ShowMessage(upgradeMode ? kUpgradeModeText : kRestartedText);
}

}  // namespace quillon
