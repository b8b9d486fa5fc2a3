/*
 * Holds the wording of messages as constants, some plain and some printf-style formats whose
 * arguments the caller supplies. The compiler does not tie a format here to its call, so a changed
 * placeholder must be matched in type and order wherever it is used.
 */
#pragma once
// Every text a provisioning run shows, in one place.
namespace quillon::provision::texts {

inline constexpr const char* kStepOk = "ok";
inline constexpr const char* kStoppedBeforeStep = "not run: provisioning was stopped before this step";
inline constexpr const char* kLinkNotOpened = "the link could not be opened";
// Plain texts like this one are used as they stand and take no arguments.
inline constexpr const char* kSetStopped = "the parameter transaction stopped early";
inline constexpr const char* kNotSent = "nothing was sent";
// ReplaceFileText picks this when its temporary file exists but could not be written or synced;
// when there is no such file, it picks one of the next two by whether the folder exists.
inline constexpr const char* kReportNotStored = "the disk did not take it whole";
inline constexpr const char* kReportFolderMissing = "its folder does not exist";
inline constexpr const char* kReportFolderClosed = "no file can be made in its folder";
// Takes an int and a std::size_t. For example, first = 2147483647 with 2 ports would need number
// 2147483648, above INT_MAX.
inline constexpr const char* kNumbersOverflowFormat = "--first %d: %zu printers from there run past the largest number";
// The later port comes first, then the earlier one it repeats, each as it was given.
inline constexpr const char* kSamePortFormat = "%s: the same port as %s";
// Ends in a colon and a blank because CheckRun appends the reason the values did not expand.
inline constexpr const char* kPrinterValueFormat = "%s:%d: for %s: ";
// In order: plan path, step line, port, name, and the earlier port that has that name.
inline constexpr const char* kSameNameFormat =
    "%s:%d: for %s: the name \"%s\" is %s's too (same_name = on in [set] allows it)";
// The {n} is literal text for the reader; only the % placeholders are filled in.
inline constexpr const char* kEveryNameAlikeFormat =
    "%s:%d: every printer would be named \"%s\": use {n} in the name, or same_name = on";
// A printer the plan's [ledger] known = refuse leaves alone: its number, then its name if any.
inline constexpr const char* kProvisionedBeforeFormat = "provisioned before as %d";
inline constexpr const char* kSeveralBtPrinters = "several printers answer: name one with bt:ADDRESS";
// A list of names ([set] names = FILE).
inline constexpr const char* kNamesNoComma = "expected NUMBER,NAME";
// Takes the rejected text as a string, since it may not be a number at all.
inline constexpr const char* kNamesBadNumberFormat = "\"%s\" is no printer number (1 to 999999999)";
inline constexpr const char* kNamesOpenQuote = "a quoted name must end with its closing quote";
inline constexpr const char* kNamesNoNameFormat = "no name for number %s";
inline constexpr const char* kNamesNumberAgainFormat = "number %d is given on line %d already";
inline constexpr const char* kNamesNameAgainFormat = "the name \"%s\" is given on line %d already";
inline constexpr const char* kNamesErrorFormat = "%s:%d: %s";
inline constexpr const char* kNameAndNames = "give name or names, not both";
inline constexpr const char* kNoListedNameFormat = "name: number %d has no name in %s";
// [pairing].
inline constexpr const char* kPairingKeyFormat =
    "[pairing] has no key '%s' (keys: pin, and a Bluetooth address such as 00:1b:35:0a:bc:de for a printer "
    "of its own)";
inline constexpr const char* kPairPinEmpty = "expected the PIN the printer is paired with";
inline constexpr const char* kPairPinPlaceholder =
    "the printer's PIN as it is now: placeholders such as {n} belong in [set]";
// A port that names no printer.
inline constexpr const char* kNotBtPortFormat = "not a Bluetooth address: \"%s\" (e.g. bt:00:1b:35:0a:bc:de)";
inline constexpr const char* kEmptyPort = "an empty port name";

}  // namespace quillon::provision::texts
