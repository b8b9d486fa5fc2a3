#pragma once
// Splits what the host sends while no block transfer runs into command lines, setting
// sequences and console bytes (anything else, which a real printer would print).
#include <cstdint>
#include <string>

namespace quillon::sim {

class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void OnCommandLine(const std::string& line) = 0;  // without CR LF
  virtual void OnSetting(std::uint8_t code, std::uint8_t value) = 0;
  // A CR or LF that closed the last setting sequence (its 4- and 5-byte forms).
  virtual void OnSettingTail(std::uint8_t byte) = 0;
  virtual void OnConsole(std::uint8_t byte) = 0;
};

class InputSplitter {
 public:
  explicit InputSplitter(InputSink& sink) : sink_(sink) {}

  void Feed(std::uint8_t byte);
  // Whether bytes are held back waiting for the rest of a line or sequence.
  bool HasPending() const;
  // The host went quiet: what was held back was not a command after all.
  void FlushPending();

  static bool IsSettingCode(std::uint8_t code);

 private:
  enum class Mode { Text, Line, SettingCode, SettingValue, SettingCr, SettingLf };
  void FeedText(std::uint8_t byte);

  InputSink& sink_;
  Mode mode_ = Mode::Text;
  bool atLineStart_ = true;
  std::string line_;
  std::uint8_t code_ = 0;
};

}  // namespace quillon::sim
