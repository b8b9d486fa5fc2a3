// The system's Bluetooth stack on Linux: BlueZ, in a module of its own because it talks D-Bus
// through Qt, and a program that never uses Bluetooth should not pay for loading Qt.
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "base/LogLine.h"
#include "base/PlatformPaths.h"
#include "base/TextFormat.h"
#include "ports/PortTexts.h"
#include "ports/bluetooth/BluetoothStack.h"

namespace quillon {
namespace {

// Stands in when the module cannot be loaded: no radio, nothing found, nothing connected.
class MissingBluetoothStack : public IBluetoothStack {
 public:
  std::vector<std::string> FindRadios() override { return {}; }
  std::optional<std::vector<RemoteDev>> KnownDevices() override { return std::nullopt; }
  std::optional<std::vector<RemoteDev>> InquireDevices(const std::string&, const BtSearchFlags&, int) override {
    return std::nullopt;
  }
  bool GetDeviceInfo(const std::string&, std::uint64_t) override { return false; }
  BtAuthResult Authenticate(const std::string&, std::uint64_t, const std::string&) override {
    return BtAuthResult::Failed;
  }
  BtRadioMode GetRadioMode(const std::string&) override { return {}; }
  void SetRadioMode(const std::string&, const BtRadioMode&) override {}
  BtServiceResult EnableSerialService(std::uint64_t) override { return BtServiceResult::Failed; }
  std::optional<std::vector<std::string>> InstalledServices(std::uint64_t, std::size_t) override {
    return std::nullopt;
  }
  int Connect(std::uint64_t, const std::string&, BtSocket*) override { return ENODEV; }
};

IBluetoothStack* g_stack = nullptr;
std::string g_loadError;  // written before g_systemStack is published
std::atomic<IBluetoothStack*> g_systemStack{nullptr};
std::once_flag g_loadOnce;

// Beside the program in the build tree; in its library folder once installed.
std::vector<std::filesystem::path> ModuleCandidates() {
  const std::filesystem::path dir = ExecutableDir();
  if (dir.empty()) return {};
  return {dir / QUILLON_BLUETOOTH_MODULE,
          (dir / QUILLON_BLUETOOTH_MODULE_DIR / QUILLON_BLUETOOTH_MODULE).lexically_normal()};
}

IBluetoothStack* LoadModule(std::string& error) {
  std::string tried;
  for (const auto& path : ModuleCandidates()) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      tried += (tried.empty() ? "" : ", ") + path.string();
      continue;
    }
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = ::dlerror();
      error = FormatText(texts::kBtModuleFailedFormat, why ? why : path.c_str());
      return nullptr;
    }
    using VersionFn = int (*)();
    using StackFn = IBluetoothStack* (*)();
    const auto version = reinterpret_cast<VersionFn>(::dlsym(module, kBluetoothModuleVersionSymbol));
    const auto stack = reinterpret_cast<StackFn>(::dlsym(module, kBluetoothModuleStackSymbol));
    if (!version || !stack || version() != kBluetoothStackVersion) {
      error = FormatText(texts::kBtModuleOtherVersionFormat, path.c_str());
      ::dlclose(module);
      return nullptr;
    }
    // Kept loaded to the end, like the stack it made.
    return stack();
  }
  error = FormatText(texts::kBtModuleNotFoundFormat, tried.c_str());
  return nullptr;
}

}  // namespace

IBluetoothStack& BluetoothStack() {
  if (g_stack) return *g_stack;
  std::call_once(g_loadOnce, [] {
    IBluetoothStack* loaded = LoadModule(g_loadError);
    if (!loaded) {
      AppendLogLine(g_loadError);
      loaded = new MissingBluetoothStack();
    }
    g_systemStack.store(loaded);
  });
  return *g_systemStack.load();
}

void SetBluetoothStack(IBluetoothStack* stack) { g_stack = stack; }

std::string BluetoothStackLoadError() {
  if (g_stack) return {};
  return g_systemStack.load() ? g_loadError : std::string();
}

}  // namespace quillon
