#include "sim/InputSplitter.h"

namespace quillon::sim {
namespace {
constexpr std::uint8_t kSettingStart = 0x1F;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
// No command the tool sends comes near this; a longer "+" run is text that happens to start so.
constexpr std::size_t kMaxLine = 4096;
}  // namespace

bool InputSplitter::IsSettingCode(std::uint8_t code) {
  return code == 0x4C || code == 0x44 || code == 0x46 || code == 0x2D || code == 0x49;
}

bool InputSplitter::HasPending() const {
  return mode_ == Mode::Line || mode_ == Mode::SettingCode || mode_ == Mode::SettingValue;
}

void InputSplitter::FlushPending() {
  switch (mode_) {
    case Mode::Line:
      for (char c : line_) sink_.OnConsole(static_cast<std::uint8_t>(c));
      line_.clear();
      break;
    case Mode::SettingCode: sink_.OnConsole(kSettingStart); break;
    case Mode::SettingValue:
      sink_.OnConsole(kSettingStart);
      sink_.OnConsole(code_);
      break;
    default: break;
  }
  mode_ = Mode::Text;
  atLineStart_ = true;
}

void InputSplitter::Feed(std::uint8_t byte) {
  switch (mode_) {
    case Mode::Text: FeedText(byte); return;
    case Mode::Line:
      if (byte == kLf) {
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        const std::string line = std::move(line_);
        line_.clear();
        mode_ = Mode::Text;
        atLineStart_ = true;
        sink_.OnCommandLine(line);
        return;
      }
      line_.push_back(static_cast<char>(byte));
      if (line_.size() > kMaxLine) FlushPending();
      return;
    case Mode::SettingCode:
      if (IsSettingCode(byte)) {
        code_ = byte;
        mode_ = Mode::SettingValue;
        return;
      }
      sink_.OnConsole(kSettingStart);
      mode_ = Mode::Text;
      atLineStart_ = false;
      FeedText(byte);
      return;
    case Mode::SettingValue:
      mode_ = Mode::SettingCr;
      atLineStart_ = true;
      sink_.OnSetting(code_, byte);
      return;
    case Mode::SettingCr:
      if (byte == kCr) {
        mode_ = Mode::SettingLf;
        sink_.OnSettingTail(byte);
        return;
      }
      [[fallthrough]];
    case Mode::SettingLf:
      mode_ = Mode::Text;
      if (byte == kLf) {
        sink_.OnSettingTail(byte);
        return;
      }
      FeedText(byte);
      return;
  }
}

void InputSplitter::FeedText(std::uint8_t byte) {
  if (byte == kSettingStart) {
    mode_ = Mode::SettingCode;
    return;
  }
  // Only a "+" at the start of a line opens a command; inside text it is just a character.
  if (byte == '+' && atLineStart_) {
    mode_ = Mode::Line;
    line_.assign(1, '+');
    return;
  }
  sink_.OnConsole(byte);
  // NUL prints nothing, and the USB link pads every report with it: a command after the
  // padding still starts a line.
  if (byte != 0x00) atLineStart_ = (byte == kCr || byte == kLf);
}

}  // namespace quillon::sim
