#include "base/Utf16Win32.h"
#include "ports/bluetooth/BlueTooth.h"

#include <windows.h>

namespace quillon {

bool IsPrinterName(const std::string& name, const std::string& printerName) {
  // Names are UTF-8 here; the system folds case beyond ASCII, as the multi-byte aware compare did.
  const std::wstring a = Utf16FromUtf8(name);
  const std::wstring b = Utf16FromUtf8(printerName);
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace quillon
