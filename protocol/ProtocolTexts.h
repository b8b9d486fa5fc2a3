#pragma once
// Every text the parameter transaction, the factory reset and the value checks show the user,
// in one place, exactly as the user sees it. The serial link's "busy" is the links' own
// (texts::kLinkBusy).
namespace quillon::texts {

// A value the printer would cut short.
inline constexpr const char* kPinTooLongFormat = "The PIN has more than %zu characters.";

// The parameter transaction: why it stopped.
inline constexpr const char* kDeviceLinkBusy = "Port is busy!";
inline constexpr const char* kWriteComFailed = "Write COM failed!";
inline constexpr const char* kWriteDevicePortFailed = "Write Device port failed!";
inline constexpr const char* kWriteDeviceFailed = "Write Device failed!";
inline constexpr const char* kReadComFailed = "Read COM failed!";
inline constexpr const char* kChangeBaudError = "CHANGE BAUD error!";
inline constexpr const char* kReopenAtNewBaudFailed = "ReOpen serial port with the new baudrate failed!";
inline constexpr const char* kSetTimeError = "SET TIME error!";
inline constexpr const char* kDeviceNameFailed = "Reset device name failed!";
inline constexpr const char* kPasswordFailed = "Reset password failed!";
inline constexpr const char* kAutoBindFailed = "Auto Bind operations failed!";

// The parameter transaction: each step that went through, in the page log.
inline constexpr const char* kChangeBaudOk = "CHANGE BAUD ok!";
inline constexpr const char* kReopenedAtNewBaud = "ReOpen serial port with the new baudrate!";
inline constexpr const char* kSetTimeOk = "SET TIME ok!";
inline constexpr const char* kNoDeviceName = "Not input device name. Can not reset device name!";
inline constexpr const char* kDeviceNameOk = "Reset device name ok!";
inline constexpr const char* kPasswordEmpty = "Password Is NULL!";
inline constexpr const char* kPasswordOk = "Reset password ok!";
inline constexpr const char* kAutoBindSet = "Set Auto Bind ok!";
inline constexpr const char* kAutoBindCancelled = "Cancel Auto Bind ok!";

// The print settings as the page log shows them before they are sent.
inline constexpr const char* kLanguageShownFormat = "1f 4c %02x 0d 0a\r\n";
inline constexpr const char* kFont12x24Shown = "1f 44 00 0d 0a\r\n";
inline constexpr const char* kFont8x16Shown = "1f 44 01 0d 0a\r\n";
inline constexpr const char* kBoldOnShown = "1f 46 01 0d 0a\r\n";
inline constexpr const char* kBoldOffShown = "1f 46 00 0d 0a \r\n";  // the space before CR LF belongs to it
inline constexpr const char* kUnderlineOffShown = "1f 2d 00 0d 0a\r\n";
inline constexpr const char* kReverseOnShown = "1f 49 01 0d 0a\r\n";
inline constexpr const char* kReverseOffShown = "1f 49 00 0d 0a\r\n";

// Reading the printer's acknowledgement.
inline constexpr const char* kTryReadAck = "try to read ack='OK'";
inline constexpr const char* kReadFromComFormat = "Read from COMM:%s";
inline constexpr const char* kReadDeviceFailed = "Read Device failed!";

// The factory reset.
inline constexpr const char* kResetWriteFailed = "Write Device failed! Can't to reset dafault.";
inline constexpr const char* kResetReadAckFailed = "Read Device ACK failed!";
inline constexpr const char* kResetFailed = "RESET failed!";
inline constexpr const char* kResetSuccess = "RESET success";
inline constexpr const char* kPortException = "Serial port operates got exception!";

// Values refused before they go into a command line, and how those messages name them.
inline constexpr const char* kDeviceNameLabel = "Device name";
inline constexpr const char* kPinLabel = "PIN";
inline constexpr const char* kFontFileLabel = "Language pack file name";
inline constexpr const char* kValueHasControlCharFormat =
    "%s \"%s\" contains a control character (%s); nothing was sent.";
inline constexpr const char* kSecretHasControlCharFormat = "The %s contains a control character; nothing was sent.";
inline constexpr const char* kValueTooLongFormat =
    "%s \"%s\" is too long for its command line (%zu bytes, at most %zu); nothing was sent.";
inline constexpr const char* kSecretTooLongFormat = "The %s is too long for its command line; nothing was sent.";
// Followed by the token in double quotes, which may hold any byte (a zero included).
inline constexpr const char* kNotHexByteLead = "Not a hexadecimal byte: ";

}  // namespace quillon::texts
