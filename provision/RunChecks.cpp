#include "provision/RunChecks.h"

#include <climits>
#include <filesystem>
#include <map>

#include "base/TextFormat.h"
#include "ports/LinkAddress.h"
#include "ports/bluetooth/BtAddress.h"
#include "provision/Placeholders.h"
#include "provision/ProvisionTexts.h"

namespace quillon::provision {
namespace {

// What a port is, whatever it was called: a serial device through its links, with or
// without its serial: kind, a Bluetooth address in one form.
std::string SamePortKey(const std::string& port) {
  const std::optional<LinkAddress> address = ParseLinkAddress(port);
  if (!address) return port;
  if (address->kind == PORT_BT) return "bt:" + FormatBtAddress(address->btAddress);
  if (address->kind == PORT_USB) return port;
  std::error_code ec;
  const auto resolved = std::filesystem::canonical(address->path, ec);
  return ec ? address->path : resolved.string();
}

}  // namespace

std::vector<std::string> CheckRun(const ProvisionPlan& plan, const std::vector<std::string>& ports, int first,
                                  bool watch, const std::vector<int>& pinned) {
  std::vector<std::string> problems;
  if (static_cast<long long>(first) + static_cast<long long>(ports.size()) - 1 > INT_MAX) {
    problems.push_back(FormatText(texts::kNumbersOverflowFormat, first, ports.size()));
    return problems;
  }
  std::map<std::string, std::string> seenPorts;
  for (const std::string& port : ports) {
    const auto [it, added] = seenPorts.emplace(SamePortKey(port), port);
    if (!added) problems.push_back(FormatText(texts::kSamePortFormat, port.c_str(), it->second.c_str()));
  }
  for (const PlanStep& step : plan.steps) {
    // A list's names are distinct by its own check, and whether a number has one is known only
    // once the ledger has drawn it: each printer is checked as it starts.
    if (step.kind != StepKind::Set || step.names) continue;
    std::map<std::string, std::string> seenNames;
    for (std::size_t i = 0; i < ports.size(); ++i) {
      ParamValues values;
      std::string error;
      const int number = i < pinned.size() && pinned[i] ? pinned[i] : first + static_cast<int>(i);
      if (!ValuesForPrinter(step, number, ports[i], values, error)) {
        problems.push_back(FormatText(texts::kPrinterValueFormat, plan.path.c_str(), step.line, ports[i].c_str()) +
                           error);
        continue;
      }
      if (values.deviceName.empty() || plan.sameNameAllowed) continue;
      const auto [it, added] = seenNames.emplace(values.deviceName, ports[i]);
      if (!added)
        problems.push_back(FormatText(texts::kSameNameFormat, plan.path.c_str(), step.line, ports[i].c_str(),
                                      values.deviceName.c_str(), it->second.c_str()));
    }
    if (watch && !plan.sameNameAllowed && !step.values.deviceName.empty() && !VariesPerPrinter(step.values.deviceName))
      problems.push_back(
          FormatText(texts::kEveryNameAlikeFormat, plan.path.c_str(), step.line, step.values.deviceName.c_str()));
  }
  return problems;
}

}  // namespace quillon::provision
