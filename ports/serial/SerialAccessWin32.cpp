#include "ports/serial/SerialAccess.h"

namespace quillon {

// Every account may open a COM port on Windows; "access denied" there means that another
// program holds it, which the system's own text says.
std::string SerialPermissionHint(std::uint32_t) { return {}; }

}  // namespace quillon
