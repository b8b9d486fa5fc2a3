#pragma once
#include <string>

#include "app/UserInterface.h"

namespace quillon {

// The main window's hidden diagnostic log; null until a main window (or the CLI) sets it.
extern LogBox* g_pLogBox;

// Appends the text and CR LF to the given log box, or to g_pLogBox when none is given.
// With neither, nothing happens.
void AppendLogLine(const std::string& text, LogBox* box = nullptr);

}  // namespace quillon
