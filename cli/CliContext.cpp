#include "cli/CliContext.h"

#include <iostream>

#include "app/AppConfig.h"
#include "ports/PortRegistry.h"

namespace quillon::cli {

bool CliContext::PrepareLink() {
  if (!configFile.empty()) {
    std::string error;
    if (!LoadAppConfigFile(configFile, &error)) {
      std::cerr << "Configuration not read (" << error << ")" << std::endl;
      return false;
    }
  } else {
    LoadAppConfig();
  }
  g_nBaudRate = baud;
  g_nComPort = port;
  if (link == "bt") g_nPortKind = PORT_BT;
  else if (link == "usb") g_nPortKind = PORT_USB;
  else g_nPortKind = PORT_COMM;
  return true;
}

}  // namespace quillon::cli
