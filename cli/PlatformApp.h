#pragma once
// What the system needs alive while quillon-cli runs, and the command line as the program
// reads it: UTF-8, like every text inside.
#include <memory>

namespace quillon::cli {

// Whether stderr is a terminal that takes cursor movements, so that a bar can be redrawn in
// place; elsewhere the escape sequences would show as text.
bool ErrorsRedrawInPlace();

class PlatformApp {
 public:
  PlatformApp(int argc, char** argv);
  ~PlatformApp();
  PlatformApp(const PlatformApp&) = delete;
  PlatformApp& operator=(const PlatformApp&) = delete;

  int ArgumentCount() const;
  const char* const* Arguments() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillon::cli
