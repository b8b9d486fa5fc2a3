#pragma once
// The settings read once at start from "Tarnwell.ini" and never written back.
#include <cstdint>
#include <filesystem>
#include <string>

namespace quillon {

// The pairing PIN used when the file names none; one setting for the configuration, the
// parameter page and the help text alike.
inline constexpr const char* kDefaultPairPin = "0000";
inline constexpr const char* kDefaultBtDevName = "KELVANE";
inline constexpr const char* kDefaultHomePage = "https://quillon.example.org/";
inline constexpr const char* kConfigFileName = "Tarnwell.ini";

struct AppConfig {
  std::string szVidText = "0";  // capacity 20
  std::uint32_t nVid = 0;
  std::string szPidText = "0";  // capacity 20
  std::uint32_t nPid = 0;
  std::string szHomePage = kDefaultHomePage;    // capacity 256
  std::string szBtDevName = kDefaultBtDevName;  // capacity 256
  std::string szPairPin = kDefaultPairPin;      // capacity 64
  // "logo.bmp" beside the executable, when it exists (the desktop program loads it).
  std::filesystem::path logoBitmapPath;
  // The file the settings came from; empty when none was found.
  std::filesystem::path sourceFile;
};

extern AppConfig g_appConfig;

}  // namespace quillon

namespace quillon {

// Hexadecimal text as the C library's unsigned base-16 conversion reads it, kept at 32 bits.
std::uint32_t ParseHex32(const std::string& text);

// The file read at start: "Tarnwell.ini" beside the executable, else
// $XDG_CONFIG_HOME/quillon/Tarnwell.ini (~/.config/quillon when unset). Empty when neither exists.
std::filesystem::path DefaultConfigPath();

// Fills g_appConfig from the default file and the defaults; returns 1 (always).
int LoadAppConfig();
// Fills g_appConfig from the given file. A file that cannot be read leaves the defaults in
// place and says why in *error; returns whether it was read.
bool LoadAppConfigFile(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace quillon
