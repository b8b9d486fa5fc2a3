/*
 * Passes each user-interface call to whatever Ui() returns at that moment, so a reference taken
 * early follows later SetUi calls.
 */
#include "base/InstalledUi.h"

namespace quillon {

namespace {

class Forwarder : public IUserInterface {
 public:
  void ShowMessage(const std::string& text) override { Ui().ShowMessage(text); }
  int ChooseRemoteDevice(const std::vector<RemoteDev>& devices) override { return Ui().ChooseRemoteDevice(devices); }
  void SendMainMessage(int message, std::uint32_t wParam) override { Ui().SendMainMessage(message, wParam); }
  void PostMainMessage(int message, std::uint32_t wParam) override { Ui().PostMainMessage(message, wParam); }
  void SetWaitCursor(bool on) override { Ui().SetWaitCursor(on); }
};

}  // namespace

IUserInterface& InstalledUi() {
  // Must not be given to SetUi: Ui() would return this forwarder and its calls would recurse
  // without end.
  static Forwarder forwarder;
  return forwarder;
}

}  // namespace quillon
