#pragma once
// A small INI reader: sections in brackets, key=value entries, names matched without regard
// to letter case, values trimmed. Text is UTF-16 (with a byte-order mark, or told by its NUL
// bytes), UTF-8, or GBK when the bytes are not valid UTF-8.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quillon {

class IniFile {
 public:
  // Reads the file (a configuration file: regular, of a configuration's size); nothing, and
  // the reason in *error, when it cannot be read or is refused. A path, not a
  // string: on Windows a folder named in Chinese survives only in the path's wide form.
  static std::optional<IniFile> Load(const std::filesystem::path& path, std::string* error = nullptr);
  static IniFile Parse(const std::string& bytes);

  std::optional<std::string> Get(const std::string& section, const std::string& key) const;

 private:
  std::map<std::string, std::map<std::string, std::string>> sections_;
};

// Whether the bytes are well-formed UTF-8.
bool IsValidUtf8(const std::string& bytes);
// UTF-16 text (no byte-order mark) as UTF-8; unpaired surrogates and a last odd byte become U+FFFD.
std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian);
// GBK (code page 936) text as UTF-8; undecodable bytes become U+FFFD.
std::string GbkToUtf8(const std::string& bytes);

}  // namespace quillon
