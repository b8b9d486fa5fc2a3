#pragma once
// What the system needs alive while quillon-cli runs.
#include <memory>

namespace quillon::cli {

class PlatformApp {
 public:
  PlatformApp(int& argc, char** argv);
  ~PlatformApp();
  PlatformApp(const PlatformApp&) = delete;
  PlatformApp& operator=(const PlatformApp&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillon::cli
