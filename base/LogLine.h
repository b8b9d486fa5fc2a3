#pragma once
#include <mutex>
#include <string>

#include "base/UserInterface.h"

namespace quillon {

// Where g_pLogBox lives. Download workers append to it while the window that owns the box
// may be going away, so putting another box in (null included) waits until no append to
// the old one is under way: once the assignment returns, the old box may be destroyed.
class LogBoxSlot {
 public:
  LogBoxSlot& operator=(LogBox* box);
  LogBoxSlot& operator=(std::nullptr_t) { return *this = static_cast<LogBox*>(nullptr); }
  // The box in the slot, for comparisons; it stays valid only while its owner keeps it.
  operator LogBox*() const;

  // Appends to the box in the slot, if any, keeping it from being replaced meanwhile.
  void Append(const std::string& text);

 private:
  // Recursive: a box may itself log while it appends.
  mutable std::recursive_mutex mutex_;
  LogBox* box_ = nullptr;
};

// The main window's hidden diagnostic log; null until a main window (or the CLI) sets it.
extern LogBoxSlot g_pLogBox;

// Appends the text and CR LF to the given log box, or to g_pLogBox when none is given.
// With neither, nothing happens.
void AppendLogLine(const std::string& text, LogBox* box = nullptr);

}  // namespace quillon
