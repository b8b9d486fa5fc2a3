/*
 * Turns a plan file into checked steps, and a step into the values for one printer. Loading goes
 * from bytes to text sections to steps, with each file a step names read, checked or converted on
 * the way, so that a bad plan is refused before a run begins. Errors are gathered instead of
 * stopping the load, and are joined in line order at the end. The free functions then work from
 * the finished plan: they fill in the name and PIN, choose the pairing PIN and follow the serial
 * rate.
 */
#include "provision/ProvisionPlan.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "base/AppConfig.h"
#include "base/FileNames.h"
#include "base/PrinterFile.h"
#include "base/TextFormat.h"
#include "download/DownloadJob.h"
#include "logo/LogoConversion.h"
#include "ports/bluetooth/BtAddress.h"
#include "protocol/Commands.h"
#include "protocol/ParamText.h"
#include "protocol/ParamTransaction.h"
#include "provision/Placeholders.h"
#include "provision/PlanText.h"
#include "provision/ProvisionTexts.h"

namespace quillon::provision {
namespace {

namespace fs = std::filesystem;

// Ties a section name to its step kind and the keys it may hold.
struct StepSpec {
  const char* section;
  StepKind kind;
  std::set<std::string> keys;
};

// AddStep checks sections and keys against this table before it reads a value, so a key handled
// further down but absent here is refused.
const StepSpec kSteps[] = {
    {"set",
     StepKind::Set,
     {"new_baud", "name", "names", "pin", "autobind", "language", "font", "bold", "reverse", "same_name"}},
    {"font", StepKind::Font, {"file"}},
    {"logo", StepKind::Logo, {"file", "slot", "width", "dither", "level"}},
    {"firmware", StepKind::Firmware, {"file"}},
    {"selftest", StepKind::SelfTest, {}},
};

std::string Joined(const std::set<std::string>& keys) {
  std::string text;
  for (const auto& k : keys) text += (text.empty() ? "" : ", ") + k;
  return text.empty() ? "none" : text;
}

// "9600, 14400, ...": the printer's rates in its own order.
std::string BaudChoices() {
  std::string list;
  for (const std::string_view text : cmd::kBaudTexts) list.append(list.empty() ? "" : ", ").append(text);
  return list;
}

// Why a file of the plan cannot be used, without its name (the line says it); empty when loaded.
std::string Refusal(const PrinterFileResult& loaded, const std::string& shown) {
  switch (loaded.status) {
    case PrinterFileStatus::Loaded: return {};
    case PrinterFileStatus::CannotOpen: return "cannot be opened";
    case PrinterFileStatus::CannotRead: return "cannot be read";
    default:
      // The reason begins with the file's name, which the plan's line says already.
      return loaded.reason.rfind(shown, 0) == 0 ? loaded.reason.substr(shown.size() + 1) : loaded.reason;
  }
}

// Serves a single load. It keeps references to the caller's plan and error, which must outlive it.
class Loader {
 public:
  Loader(std::string path, ProvisionPlan& plan, std::string& error)
      : path_(std::move(path)), folder_(PathFromUtf8(path_).parent_path()), plan_(plan), error_(error) {}

  bool Load() {
    // Clears whatever an earlier load left. After a failed load the plan may still hold the steps
    // that were good, so the result has to be checked before use.
    plan_ = ProvisionPlan{};
    plan_.path = path_;
    plan_.link = ConfiguredLinkSettings(g_appConfig);
    std::vector<std::uint8_t> bytes;
    const PrinterFileResult loaded = LoadPrinterFile(path_, PrinterFileKind::Plan, bytes);
    if (const std::string why = Refusal(loaded, path_); !why.empty()) {
      Fail(0, why);
      return Told();
    }
    const std::string text(bytes.begin(), bytes.end());
    std::vector<PlanSection> sections;
    std::vector<PlanTextError> textErrors;
    // The result is not needed, as the errors tell the same. The sections that could be read are
    // still checked, so one load shows the faults of both stages.
    ParsePlanText(text, sections, textErrors);
    for (const auto& e : textErrors) Fail(e.line, e.reason);
    // Starts false after a text error, so that a file whose step headers were refused is not also
    // said to hold no step.
    bool stepless = textErrors.empty();
    for (const auto& section : sections) {
      // A header the text already refused has no name to check.
      if (section.name.empty()) continue;
      if (section.name == "ledger") {
        ReadLedger(section);
        continue;
      }
      if (section.name == "pairing") {
        ReadPairing(section);
        continue;
      }
      // Even an unknown step counts here, since AddStep reports it by its own name.
      stepless = false;
      AddStep(section);
    }
    if (stepless) Fail(0, "holds no step: give at least one of [set], [font], [logo], [firmware], [selftest]");
    return Told();
  }

 private:
  struct Error {
    int line;
    std::string text;
  };

  bool Fail(int line, const std::string& reason) {
    errors_.push_back({line, path_ + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + reason});
    return false;
  }

  // Every error at once, in the file's order; true when there was none.
  bool Told() {
    // Text errors were added before those of the sections, hence the sort. It is stable, so the
    // errors of a name list, which share one plan line, stay in the list's order.
    std::stable_sort(errors_.begin(), errors_.end(), [](const Error& a, const Error& b) { return a.line < b.line; });
    error_.clear();
    for (const auto& e : errors_) error_ += (error_.empty() ? "" : "\n") + e.text;
    return errors_.empty();
  }

  void AddStep(const PlanSection& section) {
    const StepSpec* spec = nullptr;
    for (const auto& s : kSteps)
      if (section.name == s.section) spec = &s;
    if (!spec) {
      Fail(section.line, "unknown step [" + section.name + "]: use set, font, logo, firmware or selftest");
      return;
    }
    PlanStep step;
    step.kind = spec->kind;
    step.line = section.line;
    bool ok = true;
    for (const auto& entry : section.entries) {
      if (!spec->keys.count(entry.key))
        ok = Fail(entry.line,
                  "[" + section.name + "] has no key '" + entry.key + "' (keys: " + Joined(spec->keys) + ")");
      else if (spec->kind != StepKind::Set && VariesPerPrinter(entry.value))
        ok = Fail(entry.line, "placeholders such as {n} belong in name and pin only");
    }
    // ReadSet runs even after a bad key, so that its errors are told too. A file step goes on to
    // its file only when its keys are right.
    if (spec->kind == StepKind::Set) ok = ReadSet(section, step) && ok;
    else if (spec->kind != StepKind::SelfTest) ok = ok && ReadFileStep(section, step);
    // A step with any fault is left out whole.
    if (ok) plan_.steps.push_back(std::move(step));
  }

  // Not a step: how the run uses the ledger.
  void ReadLedger(const PlanSection& section) {
    for (const auto& e : section.entries) {
      if (e.key != "known") {
        Fail(e.line, "[ledger] has no key '" + e.key + "' (keys: known)");
      } else if (e.value == "renumber" || e.value == "refuse") {
        plan_.refuseKnown = e.value == "refuse";
      } else {
        Fail(e.line, "known = \"" + e.value + "\": expected renumber or refuse");
      }
    }
  }

  // Above the 48 bits of any address.
  static constexpr std::uint64_t kNoAddress = ~std::uint64_t{0};

  // Not a step: the PIN each Bluetooth printer is paired with, the printer's own as it is now.
  void ReadPairing(const PlanSection& section) {
    for (const auto& e : section.entries) {
      const bool common = e.key == "pin";
      // A key that is no address becomes kNoAddress, which no real address can equal, so the next
      // line can tell it apart.
      const std::uint64_t address = common ? kNoAddress : ParseBtAddress(e.key).value_or(kNoAddress);
      if (!common && address == kNoAddress) Fail(e.line, FormatText(texts::kPairingKeyFormat, e.key.c_str()));
      else if (const std::string why = PairPinProblem(e.value); !why.empty()) Fail(e.line, e.key + ": " + why);
      else if (common) plan_.link.pairPin = e.value;
      else plan_.pairPins[address] = e.value;
    }
  }

  // Why the text cannot be a pairing PIN; empty when it can.
  static std::string PairPinProblem(const std::string& pin) {
    if (pin.empty()) return texts::kPairPinEmpty;
    if (VariesPerPrinter(pin)) return texts::kPairPinPlaceholder;
    // The PIN reaches the printer in the pairing: the same refusals as a PIN sent to it.
    if (std::string problem = ParamTextProblem(std::string(), pin); !problem.empty()) return problem;
    return PinLengthProblem(pin);
  }

  // The first match is enough, since ParsePlanText keeps a key once per section. The pointer is
  // into the section and lasts as long as its entries do.
  static const PlanEntry* Find(const PlanSection& section, const std::string& key) {
    for (const auto& e : section.entries)
      if (e.key == key) return &e;
    return nullptr;
  }

  bool ReadSet(const PlanSection& section, PlanStep& step) {
    ParamValues& v = step.values;
    // Name and PIN start out empty whatever ParamValues begins with; other values without a key
    // keep its defaults.
    v.deviceName.clear();
    v.pin.clear();
    bool all = true;
    for (const auto& e : section.entries) {
      bool ok = true;
      // What was expected, for the message below. It stays empty when the error is told elsewhere.
      std::string why;
      if (e.key == "new_baud") {
        ok = cmd::BaudIndexFromText(e.value) >= 0;
        v.baudText = e.value;
        why = "one of " + BaudChoices();
      } else if (e.key == "name") {
        v.deviceName = e.value;
      } else if (e.key == "names") {
        ok = ReadNames(e, step);
        // ReadNames has already reported its errors, and an empty reason keeps a second one from
        // being added.
        why.clear();
      } else if (e.key == "pin") {
        v.pin = e.value;
      } else if (e.key == "autobind") {
        ok = ParseOnOff(e.value, v.autoBind);
        why = "on or off";
      } else if (e.key == "language") {
        ok = ParseLanguage(e.value, v.languageIndex);
        why = "one of " + LanguageChoices();
      } else if (e.key == "font") {
        ok = ParseFont(e.value, v.font12x24);
        why = "12x24 or 8x16";
      } else if (e.key == "bold") {
        ok = ParseOnOff(e.value, v.bold);
        why = "on or off";
      } else if (e.key == "reverse") {
        ok = ParseOnOff(e.value, v.reverse);
        why = "on or off";
      } else if (e.key == "same_name") {
        // Kept in the plan, not in the step, so it holds for the whole run; the last [set] that
        // gives it decides.
        ok = ParseOnOff(e.value, plan_.sameNameAllowed);
        why = "on or off";
      }
      if (!ok && !why.empty()) Fail(e.line, e.key + " = \"" + e.value + "\": expected " + why);
      all = all && ok;
    }
    // Refused because ValuesForPrinter takes the name from the list whenever there is one and
    // would silently pass over the other.
    if (const PlanEntry* names = Find(section, "names"); names && Find(section, "name"))
      all = Fail(names->line, texts::kNameAndNames);
    if (!all) return false;
    // The values that vary are checked again for each printer; here, as the first would get them.
    ParamValues first;
    std::string why;
    SetValue about = SetValue::Name;
    // A list is tried with its lowest number, the first key of the map: a list that starts at 5
    // has no name for 1 and would be refused wrongly.
    const int firstNumber = step.names && !step.names->empty() ? step.names->begin()->first : 1;
    if (!ValuesForPrinter(step, firstNumber, "", first, why, &about)) {
      // The refusal goes to the line of the value it is about, or to the section's line when that
      // key is not given.
      const PlanEntry* e = Find(section, about == SetValue::Pin ? "pin" : "name");
      return Fail(e ? e->line : section.line, why);
    }
    return true;
  }

  // The list's errors are the plan's, each with the list's own line.
  bool ReadNames(const PlanEntry& entry, PlanStep& step) {
    fs::path fullPath = PathFromUtf8(entry.value);
    // Relative paths count from the plan's folder, so a plan works from any working directory.
    if (fullPath.is_relative()) fullPath = folder_ / fullPath;
    const std::string full = Utf8FromPath(fullPath);
    const PlanBytes bytes = ReadOnce(full, entry.line, PrinterFileKind::NameList);
    if (!bytes) return false;
    std::vector<NameListError> errors;
    // Shared and constant, so copies of the step refer to one list.
    auto names = std::make_shared<const NameList>(ParseNameList(std::string(bytes->begin(), bytes->end()), errors));
    for (const NameListError& e : errors)
      Fail(entry.line, FormatText(texts::kNamesErrorFormat, full.c_str(), e.line, e.reason.c_str()));
    step.names = std::move(names);
    step.namesFile = entry.value;
    return errors.empty();
  }

  bool ReadLogoOptions(const PlanSection& section, LogoOptions& options) {
    // Each option is checked on its own, so that all bad ones are told together. An option that is
    // not given keeps its default.
    bool ok = true;
    if (const PlanEntry* e = Find(section, "width")) {
      if (e->value != "384" && e->value != "640")
        ok = Fail(e->line, "width = \"" + e->value + "\": expected 384 or 640");
      else options.width = std::stoi(e->value);
    }
    if (const PlanEntry* e = Find(section, "dither")) {
      const auto dither = LogoDitherFromName(e->value);
      if (!dither)
        ok = Fail(e->line, "dither = \"" + e->value + "\": expected threshold, floyd-steinberg, atkinson or ordered");
      else options.dither = *dither;
    }
    if (const PlanEntry* e = Find(section, "level")) {
      char* end = nullptr;
      const long level = std::strtol(e->value.c_str(), &end, 10);
      // The empty test is needed because strtol reads "" as 0 with nothing left over. The test of
      // the end refuses "12x", and a number too large for long comes back as its limit and fails
      // the range.
      if (e->value.empty() || *end != '\0' || level < 0 || level > 255)
        ok = Fail(e->line, "level = \"" + e->value + "\": expected a number from 0 to 255");
      else options.level = static_cast<int>(level);
    }
    return ok;
  }

  // A file's bytes, read once however many steps name it.
  PlanBytes ReadOnce(const std::string& full, int line, PrinterFileKind kind) {
    std::error_code ec;
    // Resolved first, so that "a.bin" and "x/../a.bin" share one entry. If that fails, the path as
    // given is the key.
    fs::path key = fs::weakly_canonical(PathFromUtf8(full), ec);
    if (ec) key = PathFromUtf8(full);
    if (const auto known = files_.find(key); known != files_.end()) return known->second;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    const PrinterFileResult loaded = LoadPrinterFile(full, kind, *bytes);
    if (const std::string why = Refusal(loaded, full); !why.empty()) {
      // A failed read is not remembered, so each step that names the file gets the error at its
      // own line.
      Fail(line, full + ": " + why);
      return nullptr;
    }
    return files_[key] = std::move(bytes);
  }

  bool ReadFileStep(const PlanSection& section, PlanStep& step) {
    const PlanEntry* file = Find(section, "file");
    // Nothing else can be checked without a file, so this ends the step at once.
    if (!file || file->value.empty()) return Fail(section.line, "[" + section.name + "] needs file = ...");
    step.file = file->value;
    fs::path fullPath = PathFromUtf8(file->value);
    if (fullPath.is_relative()) fullPath = folder_ / fullPath;
    const std::string full = Utf8FromPath(fullPath);
    bool ok = true;
    if (const PlanEntry* slot = Find(section, "slot")) {
      // The table allows a slot for [logo] alone. The digit's character gives the number: '2' -
      // '0' is 2.
      if (slot->value != "1" && slot->value != "2")
        ok = Fail(slot->line, "slot = \"" + slot->value + "\": expected 1 or 2");
      else step.slot = slot->value[0] - '0';
    }
    if (step.kind == StepKind::Logo) {
      LogoOptions options;
      // The options are read even when the slot was bad, so both are told; the picture is
      // converted only when both are right.
      if (!ReadLogoOptions(section, options) || !ok) return false;
      if (const std::string refusal = PrinterFileRefusal(full, PrinterFileKind::LogoPicture); !refusal.empty())
        return Fail(file->line, refusal);
      // The conversion of download logo: the printer gets the same raster.
      LogoConversion logo = ConvertLogoFile(full, options);
      if (!logo.ok()) return Fail(file->line, full + ": " + logo.error);
      step.image = std::make_shared<const std::vector<std::uint8_t>>(std::move(logo.raster));
      return true;
    }
    step.fileName = Utf8FromPath(fullPath.filename());
    // The printer is told the font's name on a command line: found here, not after [set] ran.
    if (step.kind == StepKind::Font)
      if (const std::string problem = LangFileNameProblem(step.fileName); !problem.empty())
        ok = Fail(file->line, problem);
    // Read even when the font's name was refused, so that a fault in the file shows in the same
    // load.
    step.image = ReadOnce(full, file->line,
                          step.kind == StepKind::Firmware ? PrinterFileKind::Firmware : PrinterFileKind::LangPack);
    // A null image has been reported by ReadOnce.
    return ok && step.image;
  }

  std::string path_;
  fs::path folder_;
  ProvisionPlan& plan_;
  std::string& error_;
  std::vector<Error> errors_;
  // Holds each file's bytes by resolved path for the length of the load; the steps keep them alive
  // afterwards through their shared pointers.
  std::map<fs::path, PlanBytes> files_;
};

}  // namespace

const char* StepName(StepKind kind) {
  switch (kind) {
    case StepKind::Set: return "set";
    case StepKind::Font: return "font";
    case StepKind::Logo: return "logo";
    case StepKind::Firmware: return "firmware";
    case StepKind::SelfTest: return "selftest";
  }
  return "?";
}

bool LoadPlan(const std::string& path, ProvisionPlan& plan, std::string& error) {
  return Loader(path, plan, error).Load();
}

// Fills in the name first, then the PIN, and stops at the first refusal. LoadPlan runs it once per
// [set] as a trial. The values must not be the step's own, because ExpandPlaceholders clears its
// output before it reads the text.
bool ValuesForPrinter(const PlanStep& step, int number, const std::string& port, ParamValues& values,
                      std::string& error, SetValue* about) {
  auto refuse = [&](SetValue which, std::string why) {
    // The caller may pass null when it does not need to know which value was refused.
    if (about) *about = which;
    error = std::move(why);
    return false;
  };
  // Copies every value, then replaces the name and PIN, whose originals are still read from the
  // step.
  values = step.values;
  if (step.names) {
    // Names from a list are taken as written: no placeholders.
    const auto listed = step.names->find(number);
    if (listed == step.names->end())
      return refuse(SetValue::Name, FormatText(texts::kNoListedNameFormat, number, step.namesFile.c_str()));
    values.deviceName = listed->second;
  } else if (!ExpandPlaceholders(step.values.deviceName, number, port, values.deviceName, error)) {
    return refuse(SetValue::Name, "name: " + error);
  }
  if (!ExpandPlaceholders(step.values.pin, number, port, values.pin, error))
    return refuse(SetValue::Pin, "pin: " + error);
  // The same refusals as the parameter page and the set command: nothing is sent for a value
  // that would end its command line early.
  if (std::string problem = ParamTextProblem(values.deviceName, std::string()); !problem.empty())
    return refuse(SetValue::Name, std::move(problem));
  // Name and PIN are checked apart, each with the other left empty, so that a problem is put down
  // to the right one.
  if (std::string problem = ParamTextProblem(std::string(), values.pin); !problem.empty())
    return refuse(SetValue::Pin, std::move(problem));
  if (std::string problem = PinLengthProblem(values.pin); !problem.empty())
    return refuse(SetValue::Pin, std::move(problem));
  return true;
}

LinkSettings LinkSettingsFor(const ProvisionPlan& plan, const LinkAddress& address, std::uint32_t baud) {
  // Begins with the plan's common pairing PIN, which stands unless the address has one of its own.
  LinkSettings settings = plan.link;
  settings.baud = baud;
  if (address.kind == PORT_BT && address.btAddress)
    if (const auto own = plan.pairPins.find(*address.btAddress); own != plan.pairPins.end())
      settings.pairPin = own->second;
  return settings;
}

std::uint32_t RateAfterPlan(const ProvisionPlan& plan, std::uint32_t rateBefore) {
  std::uint32_t rate = rateBefore;
  for (const PlanStep& step : plan.steps) {
    if (step.kind != StepKind::Set) continue;
    // A later step overrides an earlier one: new_baud 14400 and then 9600 gives 9600. A text that
    // is no known rate leaves the rate as it was.
    if (const int index = cmd::BaudIndexFromText(step.values.baudText); index >= 0) rate = cmd::kBaudRates[index];
  }
  return rate;
}

}  // namespace quillon::provision
