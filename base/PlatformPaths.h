#pragma once
// Where the program finds its files on this system.
#include <filesystem>

namespace quillon {

// The folder that holds the running executable; empty when the system does not say.
std::filesystem::path ExecutableDir();
// The user's folder for settings: $XDG_CONFIG_HOME (else ~/.config) on Linux, %APPDATA% on
// Windows; empty when there is none.
std::filesystem::path UserConfigDir();

}  // namespace quillon
