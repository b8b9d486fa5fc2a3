#pragma once
// Where a port's own messages and log lines go. The link that owns a port decides; until it
// does, the port speaks to the process's seam and diagnostic log.
#include <string>

#include "base/LogLine.h"
#include "base/UserInterface.h"

namespace quillon {

class PortContext {
 public:
  // Set once, before the port is used.
  void SetContext(IUserInterface* ui, LogBox* log) {
    ui_ = ui;
    log_ = log;
  }

 protected:
  IUserInterface& PortUi() const { return ui_ ? *ui_ : Ui(); }
  void PortLog(const std::string& text) const { AppendLogLine(text, log_); }

 private:
  IUserInterface* ui_ = nullptr;
  LogBox* log_ = nullptr;
};

}  // namespace quillon
