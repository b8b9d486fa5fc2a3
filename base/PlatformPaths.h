#pragma once
// Where the program finds its files on this system.
#include <filesystem>

namespace quillon {

// The folder that holds the running executable; empty when the system does not say.
std::filesystem::path ExecutableDir();
// The user's folder for settings: $XDG_CONFIG_HOME (else ~/.config) on Linux, %APPDATA% on
// Windows; empty when there is none.
std::filesystem::path UserConfigDir();
// The user's folder for data a program keeps: $XDG_DATA_HOME (else ~/.local/share) on Linux,
// %LOCALAPPDATA% on Windows (kept on this machine, not roamed to others); empty when there is none.
std::filesystem::path UserDataDir();

}  // namespace quillon
