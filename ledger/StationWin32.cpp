#include <windows.h>

#include "base/Utf16Win32.h"
#include "ledger/Ledger.h"

namespace quillon::ledger {

std::string StationName() {
  // The DNS host name, as gethostname gives it on Linux; wide, since a station may be named in
  // any script and %COMPUTERNAME% comes in the ANSI code page.
  wchar_t name[256] = {};
  DWORD size = sizeof name / sizeof name[0];
  if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return "";
  return Utf8FromUtf16(std::wstring(name, size));
}

}  // namespace quillon::ledger
