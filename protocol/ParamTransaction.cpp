/*
 * Carries a set of parameter values to the printer over a Link and stops at the first step that
 * fails. OnSetClicked picks the serial or device variant, and a Transaction made for that one call
 * runs the steps in order, reading values from the ParamSource as it goes. Writes need the port
 * lock held in lock_. Once the lock is taken, a helper that returns false has already released it,
 * so its callers only pass the false on.
 */
#include "protocol/ParamTransaction.h"

#include <ctime>
#include <optional>
#include <string>

#include "base/Clock.h"
#include "base/LogLine.h"
#include "base/TextFormat.h"
#include "ports/Link.h"
#include "ports/PortTexts.h"
#include "ports/VirtualPort.h"
#include "protocol/Acks.h"
#include "protocol/CommandValue.h"
#include "protocol/Commands.h"
#include "protocol/ProtocolTexts.h"

namespace quillon {
namespace {

// What differs between the serial and the device-link runs.
struct Variant {
  bool serial;
  const char* busy;
  const char* baudWriteFailed;
  const char* lineWriteFailed;  // clock and device name
  const char* settingWriteFailed;
  // Waited before the font, bold, underline, reverse and repeated bold sequences, so the five
  // pauses add up to 500 ms on serial and 2500 ms on a device link.
  int settingPauseMs;
  // Highest index sent, inclusive: 8 lets serial send 0 to 8, while a device link skips 8 without
  // a message.
  int lastLanguage;
};

constexpr Variant kSerial{
    true, texts::kLinkBusy, texts::kWriteComFailed, texts::kWriteComFailed, texts::kWriteComFailed, 100, 8};
constexpr Variant kDevice{false,
                          texts::kDeviceLinkBusy,
                          texts::kWriteDevicePortFailed,
                          texts::kWriteDeviceFailed,
                          texts::kWriteDeviceFailed,
                          500,
                          7};

class Transaction {
 public:
  Transaction(Link& link, ParamSource& source, const Variant& variant) : link_(link), source_(source), v_(variant) {}

  bool Run() {
    // The text values are checked before the first byte goes out, so a refused one never
    // leaves the printer half-configured. Each step reads and checks its value again: the
    // page may have changed it meanwhile.
    if (const std::string problem = ParamTextProblem(source_.DeviceName(), source_.Pin()); !problem.empty()) {
      PageLog(problem);
      return false;
    }
    if (!link_.Open()) return false;

    const std::string baudText = source_.BaudText();
    const std::string baudLine = cmd::ChangeBaudLine(baudText);
    Trace(baudLine);
    if (!TakeLock()) return false;
    if (Write(baudLine) <= 0) return PageFail(v_.baudWriteFailed);
    if (!Acknowledged(AckStep::ChangeBaud, texts::kChangeBaudError)) return false;
    // A baud text without a command gave an empty line, which Write reports as 0 and the check
    // above turned into a failure, so stoul sees only a text that produced a command; "115200"
    // becomes 115200.
    const auto newBaud = static_cast<std::uint32_t>(std::stoul(baudText));
    // The printer's answer is read before the link's rate changes, so a refused baud change leaves
    // the link at its old rate.
    link_.SetBaud(newBaud);
    PageLog(texts::kChangeBaudOk);
    link_.Ui().PostMainMessage(WM_BAUD_CHANGED, newBaud);

    if (v_.serial) {
      // Closing waits for the lock without limit: give it up before the reopen.
      lock_.reset();
      link_.Close();
      if (!link_.Open()) {
        PageLog(texts::kReopenAtNewBaudFailed);
        return false;
      }
      PageLog(texts::kReopenedAtNewBaud);
      clock::SleepMs(500);
      if (!TakeLock()) return false;
    }

    return SetTime() && SetDeviceName() && SetPin() && SetAutoBind() && WritePrintSettings();
  }

 private:
  CVirtualPort* Port() const { return link_.Port(); }

  // Leaves lock_ filled only when the port is really owned, so a filled lock_ means writing is
  // allowed. A failed attempt is dropped at once and reported in a message box, not in the page
  // log.
  bool TakeLock() {
    lock_.emplace(link_);
    if (lock_->Owned()) return true;
    lock_.reset();
    link_.Ui().ShowMessage(v_.busy);
    return false;
  }

  // An empty line (a baud text of none of the eight) is a write of 0 bytes.
  int Write(const std::string& line) {
    // Callers treat 0 as a failed write; a partial write counts as sent, and the acknowledgement
    // that follows decides.
    if (line.empty()) return 0;
    return Port()->Write(line.data(), static_cast<int>(line.size()));
  }

  // The raw sequences get no acknowledgement, so the byte count is the only sign of failure. With
  // checked false even a short write is ignored and the result is true, which is how the language
  // and repeated bold sequences are sent.
  bool WriteSetting(const cmd::Bytes& bytes, bool checked) {
    const int written = Port()->Write(bytes.data(), static_cast<int>(bytes.size()));
    if (checked && written != static_cast<int>(bytes.size())) {
      lock_.reset();
      link_.Ui().ShowMessage(v_.settingWriteFailed);
      return false;
    }
    return true;
  }

  void Trace(const std::string& text) { link_.Trace(text); }
  void PageLog(const std::string& text) { AppendLogLine(text, source_.PageLog()); }

  // Every failure after the lock was taken ends here or in WriteSetting: the lock goes once.
  bool PageFail(const std::string& text) {
    PageLog(text);
    lock_.reset();
    return false;
  }

  // Reads the answer to the line just written, so it has to run before the next Write. Serial
  // tells a failed read (a count of 0 or less) from a refusal; a device link has one message, the
  // refused text, for both.
  bool Acknowledged(AckStep step, const char* refused) {
    if (v_.serial) {
      const SerialAck ack = ReadSerialAck(*Port(), step, source_.PageLog());
      if (ack.count <= 0) return PageFail(texts::kReadComFailed);
      if (!ack.ok) return PageFail(refused);
      return true;
    }
    if (!ReadDeviceAck(*Port(), source_.PageLog())) return PageFail(refused);
    return true;
  }

  bool SetTime() {
    const std::string line = cmd::TimeLineNow();
    Trace(line);
    if (Write(line) <= 0) return PageFail(v_.lineWriteFailed);
    if (!Acknowledged(AckStep::SetTime, texts::kSetTimeError)) return false;
    PageLog(texts::kSetTimeOk);
    return true;
  }

  bool SetDeviceName() {
    const std::string name = source_.DeviceName();
    if (name.empty()) {
      PageLog(texts::kNoDeviceName);
      return true;
    }
    const std::string line = cmd::RenameBluetoothLine(name);
    if (const std::string problem = cmd::CommandValueProblem(cmd::kDeviceNameValue, name, line); !problem.empty())
      return PageFail(problem);
    Trace(line);
    if (Write(line) <= 0) return PageFail(v_.lineWriteFailed);
    if (!Acknowledged(AckStep::DeviceName, texts::kDeviceNameFailed)) return false;
    PageLog(texts::kDeviceNameOk);
    return true;
  }

  bool SetPin() {
    const std::string pin = source_.Pin();
    if (pin.empty()) {
      if (!v_.serial) PageLog(texts::kPasswordEmpty);
      return true;
    }
    const std::string line = cmd::ChangePinLine(pin);
    if (const std::string problem = cmd::CommandValueProblem(cmd::kPinValue, pin, line); !problem.empty())
      return PageFail(problem);
    // The page shows the line with the PIN masked; the trace never sees it.
    PageLog(cmd::MaskedPinLine(pin));
    if (Write(line) <= 0) {
      Trace(texts::kPasswordFailed);
      lock_.reset();
      return false;
    }
    if (!Acknowledged(AckStep::Pin, texts::kPasswordFailed)) return false;
    PageLog(texts::kPasswordOk);
    return true;
  }

  bool SetAutoBind() {
    const bool autoBind = source_.AutoBind();
    const std::string line = cmd::AutoBindLine(autoBind);
    PageLog(line);
    if (Write(line) <= 0) return PageFail(texts::kAutoBindFailed);
    if (!Acknowledged(AckStep::AutoBind, texts::kAutoBindFailed)) return false;
    PageLog(autoBind ? texts::kAutoBindSet : texts::kAutoBindCancelled);
    return true;
  }

  bool WritePrintSettings() {
    const int language = source_.LanguageIndex();
    // No language (-1) and an index above the variant's limit both skip the sequence, and the run
    // goes on.
    if (language >= 0 && language <= v_.lastLanguage) {
      PageLog(FormatText(texts::kLanguageShownFormat, language));
      WriteSetting(cmd::LanguageSequence(language), false);
    }

    clock::SleepMs(v_.settingPauseMs);
    const bool font12x24 = source_.Font12x24();
    PageLog(font12x24 ? texts::kFont12x24Shown : texts::kFont8x16Shown);
    if (!WriteSetting(cmd::FontSequence(font12x24), true)) return false;

    clock::SleepMs(v_.settingPauseMs);
    const bool bold = source_.Bold();
    PageLog(bold ? texts::kBoldOnShown : texts::kBoldOffShown);
    if (!WriteSetting(cmd::BoldSequence(bold), true)) return false;

    clock::SleepMs(v_.settingPauseMs);
    PageLog(texts::kUnderlineOffShown);
    if (!WriteSetting(cmd::UnderlineOffSequence(), true)) return false;

    clock::SleepMs(v_.settingPauseMs);
    const bool reverse = source_.Reverse();
    PageLog(reverse ? texts::kReverseOnShown : texts::kReverseOffShown);
    if (!WriteSetting(cmd::ReverseSequence(reverse), true)) return false;

    clock::SleepMs(v_.settingPauseMs);
    // Bold() is asked again here, so a change on the page since the first bold sequence is what
    // gets sent.
    WriteSetting(cmd::BoldRepeatSequence(source_.Bold()), false);
    lock_.reset();
    return true;
  }

  Link& link_;
  ParamSource& source_;
  const Variant& v_;
  // Optional, because the serial run gives the lock up and takes it again; if a port call throws,
  // destroying the Transaction releases it.
  std::optional<PortLock> lock_;
};

}  // namespace

std::string ParamTextProblem(const std::string& deviceName, const std::string& pin) {
  // The command lines are built here only to be checked. The PIN is looked at only when the name
  // passes, so at most one problem is reported.
  std::string problem =
      cmd::CommandValueProblem(cmd::kDeviceNameValue, deviceName, cmd::RenameBluetoothLine(deviceName));
  if (problem.empty()) problem = cmd::CommandValueProblem(cmd::kPinValue, pin, cmd::ChangePinLine(pin));
  return problem;
}

std::string PinLengthProblem(const std::string& pin) {
  // A PIN of exactly kLongestPin characters passes; only a longer one is refused.
  return pin.size() > cmd::kLongestPin ? FormatText(texts::kPinTooLongFormat, cmd::kLongestPin) : std::string();
}

bool ApplySerialSettings(Link& link, ParamSource& source) { return Transaction(link, source, kSerial).Run(); }

bool ApplyDeviceSettings(Link& link, ParamSource& source) { return Transaction(link, source, kDevice).Run(); }

bool OnSetClicked(Link& link, ParamSource& source) {
  switch (link.Kind()) {
    case PORT_COMM: return ApplySerialSettings(link, source);
    case PORT_BT:
    case PORT_USB: return ApplyDeviceSettings(link, source);
    default: return false;
  }
}

}  // namespace quillon
