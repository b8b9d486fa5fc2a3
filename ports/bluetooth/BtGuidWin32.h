#pragma once
// Service classes travel as text through the stack interface ("00001101-0000-1000-8000-
// 00805f9b34fb"); Windows wants them as GUIDs.
#include <optional>
#include <string>

#include <windows.h>

namespace quillon {

// Nothing when the text is not a GUID in that form.
std::optional<GUID> GuidFromText(const std::string& text);
// Lower case, without braces.
std::string GuidText(const GUID& guid);

}  // namespace quillon
