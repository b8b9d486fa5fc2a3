/*
 * Keeps the process-wide pointer to the installed user interface, which starts at a silent object
 * and returns to it on null.
 */
#include "base/UserInterface.h"

#include <atomic>

namespace quillon {
namespace {

class SilentUi final : public IUserInterface {
 public:
  void ShowMessage(const std::string&) override {}
  int ChooseRemoteDevice(const std::vector<RemoteDev>&) override { return -1; }
  void SendMainMessage(int, std::uint32_t) override {}
  void PostMainMessage(int, std::uint32_t) override {}
  void SetWaitCursor(bool) override {}
};

SilentUi g_silentUi;
// Only the pointer is atomic: a reference obtained from Ui() before a swap still refers to the old
// object.
std::atomic<IUserInterface*> g_ui{&g_silentUi};

}  // namespace

IUserInterface& Ui() { return *g_ui.load(); }

IUserInterface& SilentUi() { return g_silentUi; }

void SetUi(IUserInterface* ui) { g_ui.store(ui ? ui : &g_silentUi); }

}  // namespace quillon
