/*
 * Maps the loader's status for a language pack or firmware file to either a filled image or the
 * message to show.
 */
#include "download/PackFile.h"

#include <memory>
#include <vector>

#include "base/PrinterFile.h"
#include "download/DownloadTexts.h"

namespace quillon {

std::string LoadPackFile(const std::string& name, DownloadKind kind, ImageBytes& out) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  const PrinterFileResult loaded = LoadPrinterFile(
      name, kind == DownloadKind::Firmware ? PrinterFileKind::Firmware : PrinterFileKind::LangPack, *bytes);
  switch (loaded.status) {
    case PrinterFileStatus::Loaded: out = std::move(bytes); return {};
    case PrinterFileStatus::CannotOpen: return texts::kSelectFileToSend;
    case PrinterFileStatus::NoMemory: return texts::kAllocFailed;
    case PrinterFileStatus::CannotRead: return texts::kLoadFileFailed;
    // These statuses bring their own wording; it must not be empty, since callers take an empty
    // string as success.
    default: return loaded.reason;
  }
}

}  // namespace quillon
