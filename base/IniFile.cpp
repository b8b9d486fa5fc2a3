#include "base/IniFile.h"

#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/FileNames.h"
#include "base/IniLines.h"
#include "base/PrinterFile.h"
#include "base/Utf8.h"

namespace quillon {
namespace {}  // namespace

bool IsValidUtf8(const std::string& bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    int extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07;
    else return false;
    if (i + extra >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += extra + 1;
  }
  return true;
}

std::optional<IniFile> IniFile::Load(const std::filesystem::path& path, std::string* error) {
  std::vector<std::uint8_t> bytes;
  const PrinterFileResult loaded = LoadPrinterFile(Utf8FromPath(path), PrinterFileKind::Config, bytes);
  if (!loaded.ok()) {
    if (error) *error = loaded.reason;
    return std::nullopt;
  }
  return Parse(std::string(bytes.begin(), bytes.end()));
}

std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian) {
  std::string out;
  auto unitAt = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<std::uint32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  };
  auto put = [&out](std::uint32_t cp) { AppendUtf8(out, cp); };
  constexpr std::uint32_t kReplacement = 0xFFFD;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const std::uint32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const std::uint32_t low = unitAt(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        put(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    put(unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
  }
  if (i < bytes.size()) put(kReplacement);  // half a code unit at the end
  return out;
}

IniFile IniFile::Parse(const std::string& raw) {
  std::string bytes = raw;
  // Notepad's "Unicode" and PowerShell 5.1's ">" write UTF-16 with a byte-order mark. Without
  // one, a NUL byte still tells it: UTF-8 and GBK text never holds one, UTF-16 text of ASCII
  // holds one in every character, on the odd side when little-endian.
  const bool littleMark = bytes.rfind("\xFF\xFE", 0) == 0;
  const bool bigMark = bytes.rfind("\xFE\xFF", 0) == 0;
  const std::size_t nul = bytes.find('\0');
  if (littleMark || bigMark) {
    bytes = Utf16ToUtf8(bytes.substr(2), bigMark);
  } else if (nul != std::string::npos) {
    bytes = Utf16ToUtf8(bytes, nul % 2 == 0);
  } else {
    bytes = NarrowTextAsUtf8(std::move(bytes));
  }
  IniFile ini;
  std::string section;
  // Lenient, as the platform's profile reader is: a header without its ']' and a line that is
  // no entry are passed over.
  ReadIniLines(bytes, [&](const IniLine& line) {
    if (line.kind == IniLine::Kind::Section && line.closed) section = line.name;
    if (line.kind != IniLine::Kind::Entry) return;
    auto& entries = ini.sections_[section];
    // The first entry of a key wins, as the platform's profile reader does.
    if (!line.key.empty() && !entries.count(line.key)) entries[line.key] = line.value;
  });
  return ini;
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
  const auto s = sections_.find(IniName(section));
  if (s == sections_.end()) return std::nullopt;
  const auto k = s->second.find(IniName(key));
  if (k == s->second.end()) return std::nullopt;
  return k->second;
}

}  // namespace quillon
