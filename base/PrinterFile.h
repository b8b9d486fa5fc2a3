#pragma once
// The files a user hands over for a printer (a language pack, a firmware image, a logo
// picture, the configuration, a provisioning plan), named in UTF-8, checked and loaded in one place. Each kind has a
// size bound that a real printer's file fits in with room, so a wrong choice (a disk image, /dev/zero, a folder, a
// pipe) is refused with its reason before it takes memory or the printer's time.
#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

enum class PrinterFileKind { LangPack, Firmware, LogoPicture, Config, Plan, NameList };

// A logo picture is read whole before it is scaled: the picture readers take this bound too.
inline constexpr std::uint64_t kMaxLogoPictureFileBytes = 256ull * 1024 * 1024;

// The most bytes a file of the kind may hold.
std::uint64_t MaxPrinterFileBytes(PrinterFileKind kind);

enum class PrinterFileStatus { Loaded, CannotOpen, NotRegular, TooLarge, Empty, NoMemory, CannotRead };

struct PrinterFileResult {
  PrinterFileStatus status = PrinterFileStatus::Loaded;
  std::string reason;  // for the user, naming the file; empty when loaded
  bool ok() const { return status == PrinterFileStatus::Loaded; }
};

// Whether the file may be loaded as the kind, without reading it: it exists, is a regular
// file within the kind's bound and, for firmware, is not empty.
PrinterFileResult CheckPrinterFile(const std::string& name, PrinterFileKind kind);

// For a file that a reader of its own opens (a picture): why it cannot be of the kind at all
// (not a regular file, too large, empty), or nothing, leaving a missing or unreadable file to
// that reader's words.
std::string PrinterFileRefusal(const std::string& name, PrinterFileKind kind);

// Checks the file as above and reads all of it into `bytes`, which is left alone on failure.
PrinterFileResult LoadPrinterFile(const std::string& name, PrinterFileKind kind, std::vector<std::uint8_t>& bytes);

}  // namespace quillon
