#pragma once
// The progress bar a transfer moves. The desktop draws it as a bar with a centred
// percentage, the CLI as a line on stderr, tests record it.
namespace quillon {

class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  // Both are called from the download's worker thread: implementations marshal to their
  // own thread where they need to.
  virtual void SetRange(int lo, int hi) = 0;
  virtual void SetPos(int pos) = 0;
};

}  // namespace quillon
