#pragma once
// Every command line and setting sequence the printer understands, with its exact bytes.
// Senders format here and nowhere else, so a byte can only be wrong in one place.
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::cmd {

using Bytes = std::vector<std::uint8_t>;

// The parameter transaction formats its lines into a buffer of this size; a line must leave
// room for the terminating zero.
inline constexpr std::size_t kCommandBufferSize = 1024;
bool FitsCommandBuffer(std::string_view line);

// The baud index of "+CHANGE BAUD:n" (not in ascending order), in the order of the
// parameter page's baud list.
inline constexpr std::array<std::string_view, 8> kBaudTexts = {"9600",  "14400",  "19200", "38400",
                                                               "57600", "115200", "4800",  "1200"};
inline constexpr std::array<std::uint32_t, 8> kBaudRates = {9600, 14400, 19200, 38400, 57600, 115200, 4800, 1200};
// The printer's rate from the factory (and after a reset), and where the lists start.
inline constexpr int kFactoryBaudIndex = 5;
static_assert(kBaudRates[kFactoryBaudIndex] == 115200 && kBaudTexts[kFactoryBaudIndex] == "115200");
// -1 when the text is none of the eight.
int BaudIndexFromText(std::string_view text);
int BaudIndexFromRate(std::uint32_t rate);

// Print languages by their index in the 0x4C sequence (the page's list order).
inline constexpr std::array<std::string_view, 9> kPrintLanguages = {
    "Chinese Simplified", "Chinese Traditional", "Latin", "Greek", "Cyrillic", "Arabic", "Hebrew", "Thai", "India"};

// Command lines, CR LF included.
// Empty when the baud text is none of the eight (its write of 0 bytes is a write failure).
std::string ChangeBaudLine(std::string_view baudText);
std::string TimeLine(const std::tm& localTime);
// The clock line for this moment, in local time.
std::string TimeLineNow();
std::string RenameBluetoothLine(std::string_view deviceName);
// The printer keeps no more of a pairing PIN than this.
inline constexpr std::size_t kLongestPin = 16;
std::string ChangePinLine(std::string_view pin);
// The PIN line as it may be shown: every character of the PIN replaced by '*'.
std::string MaskedPinLine(std::string_view pin);
std::string AutoBindLine(bool autoBind);
inline constexpr std::string_view kResetBluetoothLine = "+RESET BLUETOOTH\r\n";
inline constexpr std::string_view kSelfTestLine = "+SELFTEST\r\n";
// 1 to 60 minutes; 0 stops the aging test.
std::string AutoTestLine(int minutes);
std::string DownloadFontLine(std::string_view fileName);
// A slot of 0 or less asks for the printer's default slot.
std::string DownloadLogoLine(int slot, std::size_t byteCount);

// Setting sequences, never answered.
inline constexpr std::uint8_t kSettingLead = 0x1F;
inline constexpr std::uint8_t kCodeLanguage = 0x4C;
inline constexpr std::uint8_t kCodeFont = 0x44;
inline constexpr std::uint8_t kCodeBold = 0x46;
inline constexpr std::uint8_t kCodeUnderline = 0x2D;
inline constexpr std::uint8_t kCodeReverse = 0x49;

Bytes LanguageSequence(int index);   // 1F 4C nn
Bytes FontSequence(bool font12x24);  // 1F 44 vv 0D 0A
Bytes BoldSequence(bool on);         // 1F 46 vv 0D 0A
Bytes BoldRepeatSequence(bool on);   // 1F 46 vv
Bytes UnderlineOffSequence();        // 1F 2D 00 0D
Bytes ReverseSequence(bool on);      // 1F 49 vv 0D 0A

}  // namespace quillon::cmd
