#include <cerrno>

#include "ports/PortTexts.h"
#include "ports/serial/SerialAccess.h"

namespace quillon {

// Serial devices on Debian belong to root and the group dialout.
std::string SerialPermissionHint(std::uint32_t openError) {
  return openError == EACCES || openError == EPERM ? texts::kSerialNoAccess : std::string();
}

}  // namespace quillon
