#include <locale.h>
#include <wctype.h>

#include "ports/bluetooth/BlueTooth.h"

namespace quillon {
namespace {

// Code points of UTF-8 text; a byte that starts no valid sequence stands for itself, apart
// from every character, so that broken names only ever equal the same broken bytes.
std::u32string CodePoints(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    char32_t code = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    valid = valid && code >= kSmallest[extra] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      out.push_back(0x110000 + lead);  // beyond Unicode: never folded, never equal to a character
      ++i;
      continue;
    }
    out.push_back(code);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// The system's Unicode case mapping, whatever locale the program runs in.
locale_t UnicodeCType() {
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t Folded(char32_t code) {
  if (code > 0x10FFFF) return code;
  if (const locale_t locale = UnicodeCType())
    return static_cast<char32_t>(::towlower_l(::towupper_l(static_cast<wint_t>(code), locale), locale));
  return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
}

}  // namespace

bool IsPrinterName(const std::string& name, const std::string& printerName) {
  // Names are UTF-8 here; case is folded beyond ASCII, as the multi-byte aware compare did.
  const std::u32string a = CodePoints(name);
  const std::u32string b = CodePoints(printerName);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Folded(a[i]) != Folded(b[i])) return false;
  return true;
}

}  // namespace quillon
