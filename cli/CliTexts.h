#pragma once
// Every fixed text quillon-cli says to the user, in one place, exactly as the user sees it.
// Option help stays beside its option; what the links, the protocol and the picture readers
// say is in their own folder's texts.
namespace quillon::texts {

// Options that cannot be used as given.
inline constexpr const char* kConfigNotReadFormat = "Configuration not read (%s)";
inline constexpr const char* kNotBtAddressFormat = "Not a Bluetooth address: \"%s\" (e.g. 00:1b:35:0a:bc:de)";
inline constexpr const char* kPortNotWithLinkFormat = "--port %s names another link than --link %s.";
inline constexpr const char* kPortNotWithDeviceFormat = "--port %s names another printer than --device %s.";
inline constexpr const char* kGiveMinutesOrStop = "Give --minutes N or --stop.";
inline constexpr const char* kGiveTextOrHex = "Give --text or --hex.";
inline constexpr const char* kGivePortsOrWatch = "Give the printers with --port, or --watch.";
inline constexpr const char* kUnknownLanguageFormat = "Unknown print language \"%s\"; one of: %s";
inline constexpr const char* kPinFileUnreadableFormat = "Could not read the PIN from %s";
inline constexpr const char* kPinFileBlankFormat = "The first line of %s holds no PIN.";
inline constexpr const char* kPinOnlySpaces = "The PIN is only spaces.";
inline constexpr const char* kPinNotAscii = "The PIN may hold ASCII characters only.";
inline constexpr const char* kPinPrompt = "PIN: ";

// Several Bluetooth printers answer.
inline constexpr const char* kNoPrinterAtAddressFormat = "No printer with the address %s was found.";
inline constexpr const char* kSeveralPrinters = "Several printers answer:";
inline constexpr const char* kPrinterChoiceFormat = "  %zu) %s  %s";  // number, name, address
inline constexpr const char* kChooseWithDevice = "Choose one with --device ADDRESS.";
inline constexpr const char* kPrinterNumberPrompt = "Number of the printer to use (empty to cancel): ";

// The link's events, with --verbose.
inline constexpr const char* kLinkEventFormat = "[%s]";
inline constexpr const char* kLinkOpenedEvent = "link opened";
inline constexpr const char* kLinkClosedEvent = "link closed";
inline constexpr const char* kLinkFailedEvent = "link failed";
inline constexpr const char* kPrinterBaudEventFormat = "[printer now at %u baud]";

// bt scan. The configured name goes between these two as it is, whatever bytes it holds.
inline constexpr const char* kBtSearchingForLead = "Searching for \"";
inline constexpr const char* kBtSearchTimeFormat = "\" (up to %d s)...";

// ports. Each system names its serial ports in its own way.
#ifdef _WIN32
inline constexpr const char* kPortOptionHelp =
    "Serial port: COM1, COM2, ... as 'ports' lists them (com5 and 5 work too)";
#else
inline constexpr const char* kPortOptionHelp = "Serial port device path, e.g. /dev/ttyUSB0 (see 'ports')";
#endif
inline constexpr const char* kNoSerialPorts = "Can not find any serialport devices!";

// set and reset.
inline constexpr const char* kSetStoppedEarly = "The parameters were not all set: the transaction stopped early.";
inline constexpr const char* kResetNotDone = "The factory reset was not done.";
inline constexpr const char* kResetNotReopened =
    "The printer was reset and now runs at 115200 baud, but the link could not be opened again at that rate.";
inline constexpr const char* kResetAnswered = "The printer answered the reset.";
inline constexpr const char* kPrinterNowAtBaudFormat = "The printer is now at %u baud.";

// download.
// Follows the download's own message.
inline constexpr const char* kFailureReasonFormat = " (%s)";
// On a terminal the bar is redrawn in place; elsewhere a line per tenth of the transfer.
inline constexpr const char* kProgressBarFormat = "\r[%s] %3d%%  %d/%d blocks  %s  %s left ";
inline constexpr const char* kProgressLineFormat = "download: %3d%%  %d/%d blocks  %s";

// logo convert.
inline constexpr const char* kRasterWrittenFormat = "%d x %d: %zu bytes written to %s";

// provision. What a step said is added to these as it is, whatever bytes it holds; what a
// printer said, with its control bytes escaped.
// A printer: its name and port, or the port alone when the plan names none.
inline constexpr const char* kPrinterLabelFormat = "%s (%s)";
inline constexpr const char* kStepStartedFormat = "%s: %s ...";
// A download step's progress: a line per tenth, or on a terminal one bar per printer.
inline constexpr const char* kStepProgressFormat = "%s: %s %3d%%  %d/%d blocks  %s";
inline constexpr const char* kStepBarFormat = "%s: %s [%s] %3d%%  %s  %s left";
inline constexpr const char* kStepEndedFormat = "%s: %s %s (%.1f s)";
inline constexpr const char* kStepOkWord = "ok";
inline constexpr const char* kStepFailedWord = "FAILED";
inline constexpr const char* kStepMessageLead = ": ";
inline constexpr const char* kPrinterSaidFormat = "%s:   ";
inline constexpr const char* kWatchingForPrinters = "Watching for printers; Ctrl-C ends.";
inline constexpr const char* kPrinterArrivedFormat = "%s: arrived";
inline constexpr const char* kPortNotMatchedFormat = "%s: ignored: not matched";
inline constexpr const char* kWatchingForBtPrintersFormat = "Watching for Bluetooth printers named %s; Ctrl-C ends.";
inline constexpr const char* kBtPrinterFoundFormat = "%s: found";
inline constexpr const char* kBtDeviceIgnoredFormat = "%s: ignored: named \"%s\", not the printer name";
inline constexpr const char* kBtSearchFailed = "The Bluetooth search failed; trying again.";
inline constexpr const char* kBtWatchRefusedFormat =
    "--link bt --watch takes every printer found with the configured name; %s cannot be used with it.";
inline constexpr const char* kBadUsbMatchFormat =
    "--match %s: expected usb:VID:PID, each ID one to four hex digits (e.g. usb:0483:5720)";
inline constexpr const char* kPrinterAnsweredFormat = "%s: a printer answers";
inline constexpr const char* kSwapPrinterFormat = "%s: %s - swap the printer";
inline constexpr const char* kPassWord = "PASS";
inline constexpr const char* kFailWord = "FAIL";
inline constexpr const char* kPrinterGoneFormat = "%s: taken away; waiting for the next printer";
inline constexpr const char* kPresenceNeedsPorts = "--presence: give the ports with --port, or --watch with --match.";
inline constexpr const char* kNoPinnedWithPresence =
    "--presence: each printer put on a port takes the next number; PATH=N cannot pin one.";
inline constexpr const char* kReportNotWrittenFormat = "The report could not be written to %s: %s";
inline constexpr const char* kLedgerNotWrittenFormat = "The ledger could not be written: %s";
inline constexpr const char* kLedgerOptionHelp =
    "The ledger: a SQLite file, or postgresql://... for a database the stations of a line share "
    "(default: ledger.db in the data folder)";
inline constexpr const char* kNoNumberFormat = "%s: no number for this printer: %s";
inline constexpr const char* kBadPinnedNumberFormat =
    "--port %s: a number after = is 1 to 999999999, and --retry-failed gives the numbers itself";
inline constexpr const char* kNumberPinnedTwiceFormat = "--port: number %d is given to two ports";
inline constexpr const char* kTooManyPortsForRetryFormat =
    "--retry-failed: %zu printers were not provisioned, but %zu ports are given";
inline constexpr const char* kGiveCsvOrJson = "Give --csv or --json.";
inline constexpr const char* kStoppingAfterStep =
    "Stopping: the running printers end their current step first (Ctrl-C again cancels the transfers and ends "
    "now).";
inline constexpr const char* kWaitingForFormat = "  waiting for %s: %s";
inline constexpr const char* kBetweenSteps = "between steps";
inline constexpr const char* kCancellingTransfers = "Cancelling the transfers under way, then writing the report.";
inline constexpr const char* kEventsNotOpenedFormat = "The events cannot be written to %s: %s";
inline constexpr const char* kEventsLostFormat =
    "Some events could not be written to %s (its reader went away, or the disk is full): the report and the "
    "ledger hold every printer's result.";
inline constexpr const char* kStandardOutput = "standard output";
inline constexpr const char* kReportReplacedFormat = "%s holds an earlier report: this run's replaces it.";
inline constexpr const char* kEndedBySignalFormat = "Ended by signal %d: the report holds every printer as it was.";

// usb rule.
inline constexpr const char* kNoConfigFileFound = "no Tarnwell.ini found";
inline constexpr const char* kNoUsableUsbIdsFormat =
    "No usable USB IDs (VID \"%s\", PID \"%s\"; %s): set VID and PID in the [USBSET] section of Tarnwell.ini, or "
    "name the file with --config.";
inline constexpr const char* kUdevRuleHeaderFormat =
    "# Quillon: the printer with USB VID %s and PID %s (%s).\n"
    "# Then: sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw\n"
    "# Accounts in group plugdev get the printer (sudo usermod -aG plugdev $USER), and so does the one at the "
    "machine.\n";

}  // namespace quillon::texts
