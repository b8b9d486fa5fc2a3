#include "base/PrinterFile.h"

#include <fstream>
#include <new>

#include "base/BaseTexts.h"
#include "base/FileNames.h"
#include "base/TextFormat.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

struct KindSpec {
  const char* name;
  std::uint64_t maxBytes;
  bool mayBeEmpty;
};

// The bounds, with room above what the files of these printers hold: a language pack (a CJK
// bitmap font) is 1-4 MiB and fills the printer's font flash, firmware fits the controller's
// flash of at most 1 MiB, a logo picture may be a camera's BMP of tens of MiB before it is
// scaled (the picture reader's own bound), a configuration holds five short keys and a
// provisioning plan a few steps, a list of names one short line per printer of a production.
KindSpec Spec(PrinterFileKind kind) {
  switch (kind) {
    case PrinterFileKind::LangPack: return {texts::kLangPackKind, 16 * kMiB, true};
    case PrinterFileKind::Firmware: return {texts::kFirmwareKind, 8 * kMiB, false};
    case PrinterFileKind::LogoPicture: return {texts::kLogoPictureKind, kMaxLogoPictureFileBytes, true};
    case PrinterFileKind::Config: return {texts::kConfigKind, 64 * kKiB, true};
    case PrinterFileKind::Plan: return {texts::kPlanKind, 64 * kKiB, true};
    case PrinterFileKind::NameList: return {texts::kNameListKind, 16 * kMiB, false};
  }
  return {"", 0, true};
}

std::string Shown(const fs::path& path) {
  const auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

PrinterFileResult Refuse(PrinterFileStatus status, std::string reason) { return {status, std::move(reason)}; }

// The size of a file that passes the checks, through `size`.
PrinterFileResult Check(const fs::path& path, PrinterFileKind kind, std::uint64_t& size) {
  const KindSpec spec = Spec(kind);
  const std::string shown = Shown(path);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status))
    return Refuse(PrinterFileStatus::CannotOpen, FormatText(texts::kFileCannotOpenFormat, shown.c_str()));
  // A pipe or a device would be read until it ends, which /dev/zero never does.
  if (!fs::is_regular_file(status))
    return Refuse(PrinterFileStatus::NotRegular, FormatText(texts::kFileNotRegularFormat, shown.c_str(), spec.name));
  size = fs::file_size(path, ec);
  if (ec) return Refuse(PrinterFileStatus::CannotRead, FormatText(texts::kFileCannotReadFormat, shown.c_str()));
  if (size > spec.maxBytes) {
    const bool inKiB = spec.maxBytes < kMiB;
    return Refuse(
        PrinterFileStatus::TooLarge,
        FormatText(texts::kFileTooLargeFormat, shown.c_str(), static_cast<unsigned long long>(size), spec.name,
                   static_cast<unsigned long long>(spec.maxBytes / (inKiB ? kKiB : kMiB)), inKiB ? "KiB" : "MiB"));
  }
  if (size == 0 && !spec.mayBeEmpty)
    return Refuse(PrinterFileStatus::Empty, FormatText(texts::kFileEmptyFormat, shown.c_str(), spec.name));
  return {};
}

}  // namespace

std::uint64_t MaxPrinterFileBytes(PrinterFileKind kind) { return Spec(kind).maxBytes; }

PrinterFileResult CheckPrinterFile(const std::string& name, PrinterFileKind kind) {
  std::uint64_t size = 0;
  return Check(PathFromUtf8(name), kind, size);
}

std::string PrinterFileRefusal(const std::string& name, PrinterFileKind kind) {
  const PrinterFileResult checked = CheckPrinterFile(name, kind);
  const bool refused = checked.status == PrinterFileStatus::NotRegular ||
                       checked.status == PrinterFileStatus::TooLarge || checked.status == PrinterFileStatus::Empty;
  return refused ? checked.reason : std::string();
}

PrinterFileResult LoadPrinterFile(const std::string& name, PrinterFileKind kind, std::vector<std::uint8_t>& bytes) {
  const fs::path path = PathFromUtf8(name);
  std::uint64_t size = 0;
  if (PrinterFileResult checked = Check(path, kind, size); !checked.ok()) return checked;
  const std::string shown = Shown(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return Refuse(PrinterFileStatus::CannotOpen, FormatText(texts::kFileCannotOpenFormat, shown.c_str()));
  std::vector<std::uint8_t> read;
  try {
    read.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return Refuse(PrinterFileStatus::NoMemory, FormatText(texts::kFileNoMemoryFormat, shown.c_str()));
  }
  in.read(reinterpret_cast<char*>(read.data()), static_cast<std::streamsize>(size));
  // Fewer bytes than the size said (a kernel file that claims a page), or more (the file grew
  // meanwhile): either way not the file that was checked.
  if (static_cast<std::uint64_t>(in.gcount()) != size || in.peek() != std::ifstream::traits_type::eof())
    return Refuse(PrinterFileStatus::CannotRead, FormatText(texts::kFileCannotReadFormat, shown.c_str()));
  bytes = std::move(read);
  return {};
}

}  // namespace quillon
