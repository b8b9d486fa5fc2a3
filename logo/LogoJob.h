#pragma once
// The logo preview's conversion as a job of its own. It reads the picture once, then converts
// it with whichever settings it was given last, on a worker thread it owns; whoever starts it
// (the preview dialog) only listens. Start, Convert, Cancel and the destructor are called on one
// thread, the observer's, and every event reaches the observer on that thread through the
// deliver function it hands in, so an event can be judged there against what was asked last:
// the results of settings changed since, and anything after Cancel, never arrive.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logo/LogoConversion.h"
#include "logo/PreviewImage.h"

namespace quillon {

// The picture as read.
struct LogoPicture {
  int width = 0;
  int height = 0;
  std::size_t pixelBytes = 0;  // what its pixels take as read: four bytes a pixel
  PreviewImage preview;
};

// A finished conversion: the raster a logo download sends, and what the printer makes of it.
struct LogoResult {
  std::vector<std::uint8_t> raster;
  int width = 0;  // in dots
  int height = 0;
  LogoOptions options;  // the settings it was made with
  PreviewImage preview;
};

// Any of them may be empty.
struct LogoJobEvents {
  // Once, when the picture has been read.
  std::function<void(LogoPicture)> onPicture;
  // The dots of the settings asked for last, before they are packed.
  std::function<void(PreviewImage)> onDots;
  // The raster of the settings asked for last.
  std::function<void(LogoResult)> onFinished;
  // Why the picture cannot be read (nothing follows then, whatever the settings), or cannot be
  // a logo with the settings asked for last.
  std::function<void(const std::string& reason)> onFailed;
};

// Runs the function later on the observer's thread; required.
using LogoJobDeliver = std::function<void(std::function<void()>)>;

struct LogoJobShared;

class LogoJob {
 public:
  // The stages of a run, in order; kRunEnd is reported on every way out of one. A run with
  // other settings starts again at kToneStep.
  enum Step { kReadStep, kToneStep, kPackStep, kRunEnd };

  LogoJob(LogoJobEvents events, LogoJobDeliver deliver);
  // Cancels, then waits for the worker: nothing it still reads is freed under it.
  ~LogoJob();
  LogoJob(const LogoJob&) = delete;
  LogoJob& operator=(const LogoJob&) = delete;

  // Called on the worker as it reaches each step (tests hold it there). Set before Start.
  void SetStepHook(std::function<void(Step)> hook);

  // Reads the picture and converts it. Only the first call counts, and none after Cancel.
  void Start(const std::string& path, const LogoOptions& options);
  // Converts the picture again with these settings; the run still going is given up at its
  // next step and nothing more of it arrives. Ignored before Start and after Cancel.
  void Convert(const LogoOptions& options);
  // Ends the job for good: no event arrives from now on, and the worker stops at its next step.
  void Cancel();

 private:
  // What the worker and the events on their way to the observer share with the job; they may
  // outlive it.
  std::shared_ptr<LogoJobShared> shared_;
  std::thread worker_;
  bool started_ = false;
};

}  // namespace quillon
