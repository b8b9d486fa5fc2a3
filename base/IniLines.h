#pragma once
// The line reader that the configuration file and the provisioning plans share: what a line
// is (a section, an entry, neither), names in lower case, values trimmed. What counts as an
// error is the reader's own: the configuration passes over what a plan refuses.
#include <functional>
#include <string>

namespace quillon {

struct IniLine {
  enum class Kind { Section, Entry, Other };
  Kind kind = Kind::Other;
  int number = 0;  // from 1
  // A section: its name between '[' and ']'; `closed` false when the ']' is missing (the name
  // is then empty), `trailing` the text after it.
  std::string name;
  bool closed = false;
  std::string trailing;
  // An entry: everything after the first '=' is the value, ';' and '#' included.
  std::string key;
  std::string value;
};

// Section names and keys match without regard to letter case: both are kept in lower case.
std::string IniName(std::string name);

// Calls `each` for every line of the text that is neither blank nor a comment (a line of its
// own that starts with ';' or '#').
void ReadIniLines(const std::string& utf8, const std::function<void(const IniLine&)>& each);

// Text without a UTF-16 form as UTF-8: a UTF-8 byte-order mark dropped, GBK when the bytes are
// not valid UTF-8.
std::string NarrowTextAsUtf8(std::string bytes);

}  // namespace quillon
