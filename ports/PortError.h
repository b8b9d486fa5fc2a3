#pragma once
// The one error that crosses the links' boundary: a system call of a port failed. It carries
// the system's code and its text, which is what the user is shown.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace quillon {

class PortError : public std::runtime_error {
 public:
  // The text is the system's own for the code.
  explicit PortError(std::uint32_t code);
  PortError(std::uint32_t code, const std::string& text);

  std::uint32_t Code() const { return code_; }
  // The text the user sees (what() holds the same).
  std::string Text() const { return what(); }

 private:
  std::uint32_t code_;
};

}  // namespace quillon
