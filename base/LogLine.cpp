/*
 * Sends a log line, with its line ending added, to the box given or else to the shared slot.
 */
#include "base/LogLine.h"

namespace quillon {

LogBoxSlot g_pLogBox;

LogBoxSlot& LogBoxSlot::operator=(LogBox* box) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  box_ = box;
  return *this;
}

LogBoxSlot::operator LogBox*() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return box_;
}

void LogBoxSlot::Append(const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (box_) box_->AppendText(text);
}

void AppendLogLine(const std::string& text, LogBox* box) {
  // A box given here bypasses the slot's lock: the caller keeps it alive during the call.
  if (box) {
    box->AppendText(text + "\r\n");
    return;
  }
  g_pLogBox.Append(text + "\r\n");
}

}  // namespace quillon
