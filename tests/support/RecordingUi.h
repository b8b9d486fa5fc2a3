#pragma once
// A user-interface seam for tests: records every call, answers device choices from a script.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/UserInterface.h"

namespace quillon::test {

class RecordingLogBox : public LogBox {
 public:
  void AppendText(const std::string& text) override;
  std::vector<std::string> Lines() const;  // without the CR LF
  std::string Text() const;                // everything as appended
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

class RecordingUi : public IUserInterface {
 public:
  struct Message {
    int id;
    std::uint32_t wParam;
    bool posted;
  };

  // Installs itself as the seam and its diagnostic log as g_pLogBox; uninstalls on destruction.
  RecordingUi();
  ~RecordingUi() override;

  void ShowMessage(const std::string& text) override;
  int ChooseRemoteDevice(const std::vector<RemoteDev>& devices) override;
  void SendMainMessage(int message, std::uint32_t wParam) override;
  void PostMainMessage(int message, std::uint32_t wParam) override;
  void SetWaitCursor(bool on) override;

  std::vector<std::string> Messages() const;
  std::vector<Message> MainMessages() const;
  std::vector<int> MainMessageIds() const;
  std::vector<bool> WaitCursorCalls() const;
  int ChooseCalls() const;
  void Clear();

  // The answer to the next device choices (-1 = cancel).
  int chooseAnswer = 0;
  // Runs on every sent (not posted) main-window message, on the sender's thread.
  std::function<void(int message)> onMainMessage;
  RecordingLogBox diagLog;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  std::vector<Message> mainMessages_;
  std::vector<bool> waitCursor_;
  int chooseCalls_ = 0;
};

}  // namespace quillon::test
