#pragma once
// Files are named in UTF-8 inside the program. A narrow name handed to the system would be read
// in Windows' ANSI code page, which holds few of the names people give files, so every file
// is named and opened through here: on Windows the name goes to its UTF-16 form.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace quillon {

std::filesystem::path PathFromUtf8(const std::string& name);
std::string Utf8FromPath(const std::filesystem::path& path);
// The last part of a name, e.g. "字库.bin" of "D:\packs\字库.bin".
std::string Utf8FileName(const std::string& name);

// As std::fopen; null and errno when it fails.
std::FILE* OpenFile(const std::string& name, const char* mode);
// Binary streams; test the stream for success.
std::ifstream OpenForReading(const std::string& name);
std::ofstream OpenForWriting(const std::string& name);

}  // namespace quillon
