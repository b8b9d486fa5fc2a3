/*
 * Routes each line to the caller's box, or else to the shared g_pLogBox.
 */
#include "protocol/LogLine.h"

namespace quillon {

LogBox* g_pLogBox = nullptr;

void AppendLogLine(const std::string& text, LogBox* box) {
  LogBox* target = box ? box : g_pLogBox;
  if (!target) return;
  target->AppendText(text + "\r\n");
}

}  // namespace quillon
