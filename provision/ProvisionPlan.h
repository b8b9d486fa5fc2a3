#pragma once
// A provisioning plan: the steps every printer goes through, in the plan file's order.
// Loading checks the whole plan before any printer is touched: every key and value, every
// file readable, every picture convertible. Files are read once and shared by all printers.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ports/LinkAddress.h"
#include "protocol/ParamValues.h"
#include "provision/NameList.h"

namespace quillon::provision {

using PlanBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

enum class StepKind { Set, Font, Logo, Firmware, SelfTest };

// The name a step has in the plan, the output and the report.
const char* StepName(StepKind kind);

struct PlanStep {
  StepKind kind = StepKind::SelfTest;
  int line = 0;  // of the step's [section]
  // set: the values, with the name and PIN still holding their placeholders; empty means
  // the printer's own are left as they are.
  ParamValues values;
  // set: names = FILE, each printer's name by its number instead of name = ...
  std::shared_ptr<const NameList> names;
  std::string namesFile;
  // font, logo, firmware: the file as the plan names it, and what is sent.
  std::string file;
  PlanBytes image;
  std::string fileName;  // font: the name the printer is told, without its folder
  int slot = 1;          // logo: 1 or 2
};

struct ProvisionPlan {
  std::string path;
  std::vector<PlanStep> steps;
  bool sameNameAllowed = false;  // [set] same_name = on: printers may share one name
  // [ledger] known = refuse: a printer the ledger knows by its identity is left untouched
  // rather than given its number again (known = renumber).
  bool refuseKnown = false;
  // What every printer's link is made with: the configuration's USB IDs, Bluetooth name and
  // PIN as the plan was loaded, the PIN replaced by [pairing] pin = ... when the plan gives one.
  LinkSettings link;
  // [pairing] ADDRESS = PIN: the Bluetooth printers paired with a PIN of their own.
  std::map<std::uint64_t, std::string> pairPins;
};

// False with error = "PATH:LINE: reason" (or "PATH: reason") when the plan cannot be used:
// one such line for every error found, in the file's order.
bool LoadPlan(const std::string& path, ProvisionPlan& plan, std::string& error);

// The settings of the link to the printer at the address, reached at the serial rate `baud`:
// a Bluetooth printer the plan names is paired with its own PIN.
LinkSettings LinkSettingsFor(const ProvisionPlan& plan, const LinkAddress& address, std::uint32_t baud);

// The rate a printer talks at once the plan has run on it: the last set step's, else the
// rate it was reached at.
std::uint32_t RateAfterPlan(const ProvisionPlan& plan, std::uint32_t rateBefore);

// Which value of a set step a refusal is about.
enum class SetValue { Name, Pin };

// The parameter values of a set step for one printer: placeholders expanded and checked.
// False, with the reason in error and the value it is about in *about.
bool ValuesForPrinter(const PlanStep& step, int number, const std::string& port, ParamValues& values,
                      std::string& error, SetValue* about = nullptr);

}  // namespace quillon::provision
