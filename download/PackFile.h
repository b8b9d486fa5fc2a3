#pragma once
// A language pack or firmware file loaded for a download, by the upgrade page and the
// command line alike.
#include <string>

#include "download/DownloadJob.h"

namespace quillon {

// Reads the file (named in UTF-8) for a language pack or firmware download (`kind`) into a
// buffer of its own.
// Empty on success; otherwise the message to show, and `out` is left as it was. A file
// that cannot be opened or read whole, or memory that runs out, gets the upgrade page's
// message; a refused file (not a regular file, too large, empty firmware) gets its reason.
std::string LoadPackFile(const std::string& name, DownloadKind kind, ImageBytes& out);

}  // namespace quillon
