/*
 * Converts GBK bytes to UTF-8 through iconv, one 1024-byte buffer at a time; without a converter
 * the input comes back unchanged.
 */
#include <iconv.h>

#include <cerrno>

#include "base/IniFile.h"

namespace quillon {

std::string GbkToUtf8(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return bytes;
  std::string out;
  std::string in = bytes;
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    // E2BIG only means the buffer is full, and the next round continues; other errors skip one
    // byte, so the loop ends.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte GBK cannot decode
      ++inPtr;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace quillon
