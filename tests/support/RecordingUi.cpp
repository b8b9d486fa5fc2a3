/*
 * Stands in for the user interface and keeps what it is told. Calls append to vectors under a
 * mutex, since they may come from worker threads, and the getters return copies taken under the
 * same mutex. The log box has a mutex of its own, so logging does not contend with the other
 * records.
 */
#include "tests/support/RecordingUi.h"

#include "base/LogLine.h"

namespace quillon::test {

void RecordingLogBox::AppendText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  text_ += text;
}

// Splits at CR LF on each call, so text appended in pieces still gives whole lines: "a\r\n\r\nb"
// yields "a", "" and "b".
std::vector<std::string> RecordingLogBox::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t pos; (pos = text_.find("\r\n", start)) != std::string::npos; start = pos + 2)
    lines.push_back(text_.substr(start, pos - start));
  // An unfinished last line counts too; text that ends in CR LF adds no empty entry.
  if (start < text_.size()) lines.push_back(text_.substr(start));
  return lines;
}

std::string RecordingLogBox::Text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

void RecordingLogBox::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  text_.clear();
}

RecordingUi::RecordingUi() {
  SetUi(this);
  g_pLogBox = &diagLog;
}

RecordingUi::~RecordingUi() {
  SetUi(nullptr);
  // Cleared only if it still points here, so a log box installed later by someone else stays in
  // place.
  if (g_pLogBox == &diagLog) g_pLogBox = nullptr;
}

void RecordingUi::ShowMessage(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(text);
}

// The device list is ignored; the script's chooseAnswer is returned however many devices are
// offered.
int RecordingUi::ChooseRemoteDevice(const std::vector<RemoteDev>&) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++chooseCalls_;
  return chooseAnswer;
}

void RecordingUi::SendMainMessage(int message, std::uint32_t wParam) {
  {
    // The lock ends with this block, before the callback runs: the callback may call MainMessages
    // or Clear, which would deadlock on a mutex still held.
    std::lock_guard<std::mutex> lock(mutex_);
    mainMessages_.push_back({message, wParam, false});
  }
  // Handled before the sender goes on, as a sent message is.
  if (onMainMessage) onMainMessage(message);
}

void RecordingUi::PostMainMessage(int message, std::uint32_t wParam) {
  std::lock_guard<std::mutex> lock(mutex_);
  mainMessages_.push_back({message, wParam, true});
}

void RecordingUi::SetWaitCursor(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  waitCursor_.push_back(on);
}

std::vector<std::string> RecordingUi::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<RecordingUi::Message> RecordingUi::MainMessages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mainMessages_;
}

std::vector<int> RecordingUi::MainMessageIds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int> ids;
  for (const auto& m : mainMessages_) ids.push_back(m.id);
  return ids;
}

std::vector<bool> RecordingUi::WaitCursorCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waitCursor_;
}

int RecordingUi::ChooseCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return chooseCalls_;
}

// Drops the records only; chooseAnswer and onMainMessage keep what the test set.
void RecordingUi::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.clear();
  mainMessages_.clear();
  waitCursor_.clear();
  chooseCalls_ = 0;
  diagLog.Clear();
}

}  // namespace quillon::test
