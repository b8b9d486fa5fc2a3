#pragma once
// A link over a port the test made (scripted replies, a port that fails), chosen as a serial
// link at 115200 like the desktop's at start.
#include <string>

#include "base/InstalledUi.h"
#include "ports/OwnedLink.h"
#include "ports/VirtualPort.h"

namespace quillon::test {

class PortLink : public RatelessLink {
 public:
  explicit PortLink(CVirtualPort* port = nullptr) : RatelessLink(InstalledUi(), nullptr), port_(port) {}

  int Kind() const override { return PORT_COMM; }
  std::string Name() const override { return "test port"; }
  bool Open() override { return port_ && port_->IsOpen(); }
  bool Close() override {
    if (port_) port_->Close();
    return true;
  }
  CVirtualPort* Port() const override { return port_; }
  void SetPort(CVirtualPort* port) { port_ = port; }

 private:
  CVirtualPort* port_;
};

}  // namespace quillon::test
