#include "provision/ProvisionPlan.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "base/FileNames.h"
#include "logo/LogoConversion.h"
#include "logo/LogoFileCheck.h"
#include "protocol/Commands.h"
#include "protocol/ParamText.h"
#include "protocol/ParamTransaction.h"
#include "provision/Placeholders.h"
#include "provision/PlanText.h"

namespace quillon::provision {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLongestPin = 16;

struct StepSpec {
  const char* section;
  StepKind kind;
  std::set<std::string> keys;
};

const StepSpec kSteps[] = {
    {"set", StepKind::Set, {"new_baud", "name", "pin", "autobind", "language", "font", "bold", "reverse"}},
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

class Loader {
 public:
  Loader(std::string path, ProvisionPlan& plan, std::string& error)
      : path_(std::move(path)), folder_(PathFromUtf8(path_).parent_path()), plan_(plan), error_(error) {}

  bool Load() {
    std::ifstream in = OpenForReading(path_);
    if (!in) return Fail(0, "cannot be opened");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(0, "cannot be read");
    std::vector<PlanSection> sections;
    PlanTextError textError;
    if (!ParsePlanText(text, sections, textError)) return Fail(textError.line, textError.reason);
    if (sections.empty())
      return Fail(0, "holds no step: give at least one of [set], [font], [logo], [firmware], [selftest]");
    plan_ = ProvisionPlan{path_, {}};
    for (const auto& section : sections) {
      if (!AddStep(section)) return false;
    }
    return true;
  }

 private:
  bool Fail(int line, const std::string& reason) {
    error_ = path_ + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + reason;
    return false;
  }

  bool AddStep(const PlanSection& section) {
    const StepSpec* spec = nullptr;
    for (const auto& s : kSteps)
      if (section.name == s.section) spec = &s;
    if (!spec)
      return Fail(section.line, "unknown step [" + section.name + "]: use set, font, logo, firmware or selftest");
    PlanStep step;
    step.kind = spec->kind;
    step.line = section.line;
    for (const auto& entry : section.entries) {
      if (!spec->keys.count(entry.key))
        return Fail(entry.line,
                    "[" + section.name + "] has no key '" + entry.key + "' (keys: " + Joined(spec->keys) + ")");
      if (spec->kind != StepKind::Set && VariesPerPrinter(entry.value))
        return Fail(entry.line, "placeholders such as {n} belong in name and pin only");
    }
    const bool ok = spec->kind == StepKind::Set        ? ReadSet(section, step)
                    : spec->kind == StepKind::SelfTest ? true
                                                       : ReadFileStep(section, step);
    if (!ok) return false;
    plan_.steps.push_back(std::move(step));
    return true;
  }

  static const PlanEntry* Find(const PlanSection& section, const std::string& key) {
    for (const auto& e : section.entries)
      if (e.key == key) return &e;
    return nullptr;
  }

  bool ReadSet(const PlanSection& section, PlanStep& step) {
    ParamValues& v = step.values;
    v.deviceName.clear();
    v.pin.clear();
    for (const auto& e : section.entries) {
      bool ok = true;
      std::string why;
      if (e.key == "new_baud") {
        ok = cmd::BaudIndexFromText(e.value) >= 0;
        v.baudText = e.value;
        why = "one of 9600, 14400, 19200, 38400, 57600, 115200, 4800, 1200";
      } else if (e.key == "name") {
        v.deviceName = e.value;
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
      }
      if (!ok) return Fail(e.line, e.key + " = \"" + e.value + "\": expected " + why);
    }
    // The values that vary are checked again for each printer; here, as the first would get them.
    ParamValues first;
    std::string why;
    if (!ValuesForPrinter(step, 1, "", first, why)) {
      const bool aboutPin = why.find("PIN") != std::string::npos || why.rfind("pin", 0) == 0;
      const PlanEntry* e = Find(section, aboutPin ? "pin" : "name");
      return Fail(e ? e->line : section.line, why);
    }
    return true;
  }

  bool ReadLogoOptions(const PlanSection& section, LogoOptions& options) {
    if (const PlanEntry* e = Find(section, "width")) {
      if (e->value != "384" && e->value != "640")
        return Fail(e->line, "width = \"" + e->value + "\": expected 384 or 640");
      options.width = std::stoi(e->value);
    }
    if (const PlanEntry* e = Find(section, "dither")) {
      const auto dither = LogoDitherFromName(e->value);
      if (!dither)
        return Fail(e->line, "dither = \"" + e->value + "\": expected threshold, floyd-steinberg, atkinson or ordered");
      options.dither = *dither;
    }
    if (const PlanEntry* e = Find(section, "level")) {
      char* end = nullptr;
      const long level = std::strtol(e->value.c_str(), &end, 10);
      if (e->value.empty() || *end != '\0' || level < 0 || level > 255)
        return Fail(e->line, "level = \"" + e->value + "\": expected a number from 0 to 255");
      options.level = static_cast<int>(level);
    }
    return true;
  }

  bool ReadFileStep(const PlanSection& section, PlanStep& step) {
    const PlanEntry* file = Find(section, "file");
    if (!file || file->value.empty()) return Fail(section.line, "[" + section.name + "] needs file = ...");
    step.file = file->value;
    fs::path fullPath = PathFromUtf8(file->value);
    if (fullPath.is_relative()) fullPath = folder_ / fullPath;
    const std::string full = Utf8FromPath(fullPath);
    if (const PlanEntry* slot = Find(section, "slot")) {
      if (slot->value != "1" && slot->value != "2")
        return Fail(slot->line, "slot = \"" + slot->value + "\": expected 1 or 2");
      step.slot = slot->value[0] - '0';
    }
    if (step.kind == StepKind::Logo) {
      LogoOptions options;
      if (!ReadLogoOptions(section, options)) return false;
      // The checks and the conversion of download logo: the printer gets the same raster.
      if (const std::string refusal = CheckLogoPicture(full, options.width != 0); !refusal.empty())
        return Fail(file->line, full + ": " + refusal);
      LogoConversion logo = ConvertLogoFile(full, options);
      if (!logo.ok()) return Fail(file->line, full + ": " + logo.error);
      step.image = std::make_shared<const std::vector<std::uint8_t>>(std::move(logo.raster));
      return true;
    }
    std::ifstream in = OpenForReading(full);
    if (!in) return Fail(file->line, full + " cannot be opened");
    auto bytes = std::make_shared<std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                             std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(file->line, full + " cannot be read");
    step.image = std::move(bytes);
    step.fileName = Utf8FromPath(fullPath.filename());
    return true;
  }

  std::string path_;
  fs::path folder_;
  ProvisionPlan& plan_;
  std::string& error_;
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

bool ValuesForPrinter(const PlanStep& step, int number, const std::string& port, ParamValues& values,
                      std::string& error) {
  values = step.values;
  if (!ExpandPlaceholders(step.values.deviceName, number, port, values.deviceName, error)) {
    error = "name: " + error;
    return false;
  }
  if (!ExpandPlaceholders(step.values.pin, number, port, values.pin, error)) {
    error = "pin: " + error;
    return false;
  }
  // The same refusals as the parameter page and the set command: nothing is sent for a value
  // that would end its command line early.
  if (std::string problem = ParamTextProblem(values.deviceName, values.pin); !problem.empty()) {
    error = std::move(problem);
    return false;
  }
  if (values.pin.size() > kLongestPin) {
    error = "The PIN has more than 16 characters.";
    return false;
  }
  return true;
}

}  // namespace quillon::provision
