#pragma once
// The desktop program's side of the user-interface seam. Calls may come from any thread;
// everything that touches a widget runs on the UI thread. "Sent" messages block the caller
// until the main window has handled them, "posted" ones are handled later.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "base/UserInterface.h"

namespace quillon {

// What the main window (or a test) implements to receive the link-state messages.
class MainMessageHandler {
 public:
  virtual ~MainMessageHandler() = default;
  virtual void OnMainMessage(int message, std::uint32_t wParam) = 0;
};

// Message boxes carry the program's name, as the platform's do.
inline constexpr const char* kMessageBoxTitle = "Quillon";

// A message as the box shows it: a port failure that means the link is gone gets what to do next.
std::string WithNextStep(const std::string& text);

class QtUserInterface final : public QObject, public IUserInterface {
  Q_OBJECT

 public:
  // Create on the UI thread: that thread is where the calls are carried out.
  explicit QtUserInterface(QObject* parent = nullptr);
  ~QtUserInterface() override;

  // Makes this the seam of the process (until destroyed).
  void Install();
  // The receiver of main-window messages and the parent of message boxes; null detaches.
  void SetMainWindow(MainMessageHandler* handler, QWidget* dialogParent);
  // Detaches the handler if it is still the one attached.
  void DetachMainWindow(MainMessageHandler* handler);

  // Test mode: message boxes and device choices are handed to these instead of shown.
  void SetMessageSink(std::function<void(const std::string&)> sink);
  void SetDeviceChooser(std::function<int(const std::vector<RemoteDev>&)> chooser);

  void ShowMessage(const std::string& text) override;
  int ChooseRemoteDevice(const std::vector<RemoteDev>& devices) override;
  void SendMainMessage(int message, std::uint32_t wParam) override;
  void PostMainMessage(int message, std::uint32_t wParam) override;
  void SetWaitCursor(bool on) override;

 private:
  // Runs f on the UI thread and returns when it has run.
  void RunOnUiThread(const std::function<void()>& f);
  void Dispatch(int message, std::uint32_t wParam);

  MainMessageHandler* handler_ = nullptr;
  QPointer<QWidget> dialogParent_;
  std::function<void(const std::string&)> messageSink_;
  std::function<int(const std::vector<RemoteDev>&)> deviceChooser_;
  int waitCursorDepth_ = 0;
};

}  // namespace quillon
