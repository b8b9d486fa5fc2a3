#pragma once
// A printf-style format filled into a string of whatever length the result needs. The
// attribute lets the compiler check the arguments against a named format constant too.
#include <cstdarg>
#include <cstdio>
#include <string>

// MinGW checks "printf" against Microsoft's C library; the Windows build uses MinGW's C99 one
// (__USE_MINGW_ANSI_STDIO), which knows %zu and %lld.
#ifdef __MINGW32__
#define QUILLON_PRINTF_FORMAT gnu_printf
#else
#define QUILLON_PRINTF_FORMAT printf
#endif

namespace quillon {

[[gnu::format(QUILLON_PRINTF_FORMAT, 1, 2)]] inline std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

}  // namespace quillon
