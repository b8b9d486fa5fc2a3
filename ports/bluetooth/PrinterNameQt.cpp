#include <QString>

#include "base/AppConfig.h"
#include "ports/bluetooth/BlueTooth.h"

namespace quillon {

bool IsPrinterName(const std::string& name) {
  // Names are UTF-8 here; Qt folds case beyond ASCII, as the multi-byte aware compare did.
  return QString::fromStdString(name).compare(QString::fromStdString(g_appConfig.szBtDevName), Qt::CaseInsensitive) ==
         0;
}

}  // namespace quillon
