/*
 * Formats the printer's command lines and setting sequences and returns them to the caller;
 * nothing is sent here. Text commands end in CR LF, while the setting sequences are raw bytes
 * whose endings differ from one to the next. The baud lookups turn a listed rate into the index
 * that ChangeBaudLine puts in its line.
 */
#include "protocol/Commands.h"

#include <cstdio>
#include <ctime>

namespace quillon::cmd {
namespace {

std::string Line(std::string_view keywordAndParams) {
  std::string line(keywordAndParams);
  line += "\r\n";
  return line;
}

std::uint8_t Flag(bool on) { return on ? 0x01 : 0x00; }

}  // namespace

bool FitsCommandBuffer(std::string_view line) { return line.size() < kCommandBufferSize; }

// Matches the exact text, so "09600" gives -1. The result is a list position, not a rank by speed:
// "4800" gives 6.
int BaudIndexFromText(std::string_view text) {
  for (std::size_t i = 0; i < kBaudTexts.size(); ++i)
    if (kBaudTexts[i] == text) return static_cast<int>(i);
  return -1;
}

int BaudIndexFromRate(std::uint32_t rate) {
  for (std::size_t i = 0; i < kBaudRates.size(); ++i)
    if (kBaudRates[i] == rate) return static_cast<int>(i);
  return -1;
}

std::string ChangeBaudLine(std::string_view baudText) {
  const int index = BaudIndexFromText(baudText);
  if (index < 0) return {};
  return Line("+CHANGE BAUD:" + std::to_string(index));
}

std::string TimeLine(const std::tm& t) {
  char text[64];
  // A tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 print as 2024-01.
  std::snprintf(text, sizeof text, "+TIME:%d-%02d-%02d,%02d:%02d:%02d\r\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string TimeLineNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return TimeLine(local);
}

std::string RenameBluetoothLine(std::string_view deviceName) {
  return Line("+RNAME BLUETOOTH:" + std::string(deviceName));
}

std::string ChangePinLine(std::string_view pin) { return Line("+CHANGE BLUETOOTH PIN:" + std::string(pin)); }

// Built through ChangePinLine, so it differs from the real line only in the PIN's characters; the
// PIN's length still shows.
std::string MaskedPinLine(std::string_view pin) { return ChangePinLine(std::string(pin.size(), '*')); }

std::string AutoBindLine(bool autoBind) { return autoBind ? "+AUTOBIND:1\r\n" : "+AUTOBIND:0\r\n"; }

std::string AutoTestLine(int minutes) { return Line("+AUTO TEST:" + std::to_string(minutes)); }

std::string DownloadFontLine(std::string_view fileName) { return Line("+DOWNLOAD FONT:" + std::string(fileName)); }

std::string DownloadLogoLine(int slot, std::size_t byteCount) {
  // Negative slots collapse to 0: slot -1 with 512 bytes gives "+DOWNLOAD LOGO:0,512".
  return Line("+DOWNLOAD LOGO:" + std::to_string(slot > 0 ? slot : 0) + "," + std::to_string(byteCount));
}

// The index must already lie within kPrintLanguages: the cast keeps only the low byte, so -1 would
// become FF.
Bytes LanguageSequence(int index) { return {kSettingLead, kCodeLanguage, static_cast<std::uint8_t>(index)}; }

Bytes FontSequence(bool font12x24) {
  return {kSettingLead, kCodeFont, static_cast<std::uint8_t>(font12x24 ? 0x00 : 0x01), 0x0D, 0x0A};
}

Bytes BoldSequence(bool on) { return {kSettingLead, kCodeBold, Flag(on), 0x0D, 0x0A}; }

Bytes BoldRepeatSequence(bool on) { return {kSettingLead, kCodeBold, Flag(on)}; }

Bytes UnderlineOffSequence() { return {kSettingLead, kCodeUnderline, 0x00, 0x0D}; }

Bytes ReverseSequence(bool on) { return {kSettingLead, kCodeReverse, Flag(on), 0x0D, 0x0A}; }

}  // namespace quillon::cmd
