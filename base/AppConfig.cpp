/*
 * Fills the global settings from an INI file, with a default for each absent key. The file beside
 * the executable is preferred to the one in the user's folder. Values are cut to their field's
 * capacity first, and the USB numbers are then parsed from the cut text.
 */
#include "base/AppConfig.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "base/IniFile.h"
#include "base/PlatformPaths.h"

namespace quillon {

AppConfig g_appConfig;

namespace {

// Cuts a value to a field's capacity (the terminating zero takes one place), never inside a
// UTF-8 sequence.
std::string Fit(const std::string& value, std::size_t capacity) {
  if (value.size() < capacity) return value;
  // value[n] is the first byte dropped; while it is a continuation byte, the cut moves back to the
  // lead byte. With capacity 20 and a three-byte character at bytes 18 to 20, n goes from 19 to 18
  // and 18 bytes remain.
  std::size_t n = capacity - 1;
  while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
  return value.substr(0, n);
}

void Fill(AppConfig& config, const IniFile* ini) {
  auto read = [&](const char* section, const char* key, const std::string& fallback, std::size_t capacity) {
    std::optional<std::string> value;
    // The fallback stands in only for an absent key; an empty value that was found is kept.
    if (ini) value = ini->Get(section, key);
    return Fit(value ? *value : fallback, capacity);
  };
  config.szVidText = read("USBSET", "VID", "0", 20);
  config.nVid = ParseHex32(config.szVidText);
  config.szPidText = read("USBSET", "PID", "0", 20);
  config.nPid = ParseHex32(config.szPidText);
  config.szHomePage = read("TITLE", "HOMEPAGE", kDefaultHomePage, 256);
  config.szBtDevName = read("BT", "DEV_NAME", kDefaultBtDevName, 256);
  config.szPairPin = read("BT", "PAIR_PWD", kDefaultPairPin, 64);
}

void FindLogo(AppConfig& config) {
  const auto logo = ExecutableDir() / "logo.bmp";
  std::error_code ec;
  config.logoBitmapPath = std::filesystem::is_regular_file(logo, ec) ? logo : std::filesystem::path();
}

}  // namespace

std::uint32_t ParseHex32(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // The prefix is skipped only when a hex digit follows, so "0xZ" stops at the x and gives 0.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
      std::isxdigit(static_cast<unsigned char>(text[i + 2])))
    i += 2;
  std::uint32_t value = 0;
  // Stops at the first other character; without digits the result is 0. For "100000000" the ninth
  // digit finds value 0x10000000 above the limit 0x0FFFFFFF, and UINT32_MAX is returned.
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    const char c = text[i];
    const unsigned digit = (c <= '9') ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
    // Past 32 bits the conversion saturates, as strtoul does on a 32-bit unsigned long.
    if (value > (UINT32_MAX - digit) / 16) return UINT32_MAX;
    value = value * 16 + digit;
  }
  return value;
}

std::filesystem::path DefaultConfigPath() {
  std::error_code ec;
  const auto beside = ExecutableDir() / kConfigFileName;
  if (std::filesystem::is_regular_file(beside, ec)) return beside;
  const std::filesystem::path base = UserConfigDir();
  if (base.empty()) return {};
  const auto user = base / "quillon" / kConfigFileName;
  return std::filesystem::is_regular_file(user, ec) ? user : std::filesystem::path();
}

int LoadAppConfig() {
  const auto path = DefaultConfigPath();
  if (path.empty() || !LoadAppConfigFile(path)) {
    g_appConfig = AppConfig{};
    Fill(g_appConfig, nullptr);
  }
  FindLogo(g_appConfig);
  return 1;
}

bool LoadAppConfigFile(const std::filesystem::path& file, std::string* error) {
  AppConfig config;
  const auto ini = IniFile::Load(file, error);
  // A failed load still replaces g_appConfig, with defaults and an empty sourceFile.
  Fill(config, ini ? &*ini : nullptr);
  if (ini) config.sourceFile = file;
  FindLogo(config);
  g_appConfig = config;
  return ini.has_value();
}

}  // namespace quillon
