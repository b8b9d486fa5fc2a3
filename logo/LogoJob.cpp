#include "logo/LogoJob.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "logo/LogoTexts.h"
#include "logo/LogoTones.h"
#include "logo/Picture.h"

namespace quillon {
namespace {

// Runs are numbered from 1; news of the picture itself concerns every run.
constexpr unsigned kPictureNews = 0;

}  // namespace

struct LogoJobShared {
  // Set before the worker starts, only read after.
  LogoJobEvents events;
  LogoJobDeliver deliver;
  std::function<void(LogoJob::Step)> hook;

  std::mutex mutex;
  std::condition_variable wake;
  unsigned latest = kPictureNews;      // the run the observer asked for last
  std::optional<LogoOptions> pending;  // its settings, until the worker takes them
  bool cancelled = false;

  bool Current(unsigned run) {
    std::lock_guard<std::mutex> lock(mutex);
    return !cancelled && (run == kPictureNews || run == latest);
  }
  void Reach(LogoJob::Step step) const {
    if (hook) hook(step);
  }
};

namespace {

using SharedState = std::shared_ptr<LogoJobShared>;

// Sends the news to the observer's thread and judges it again when it arrives there: the
// observer may have changed the settings or cancelled while it was on its way.
template <typename Listener, typename Payload>
void Tell(const SharedState& s, unsigned run, Listener LogoJobEvents::*listener, Payload payload) {
  // Held by a shared pointer: a deliverer may copy the closure, never the pixels.
  auto held = std::make_shared<Payload>(std::move(payload));
  s->deliver([s, run, listener, held] {
    const Listener& tell = s->events.*listener;
    if (tell && s->Current(run)) tell(std::move(*held));
  });
}

// The worker's side: the picture and the grey at the last print width are its alone.
class Converter {
 public:
  Converter(SharedState s, std::string path) : s_(std::move(s)), path_(std::move(path)) {}

  void Run() {
    for (;;) {
      unsigned run = kPictureNews;
      LogoOptions options;
      {
        std::unique_lock<std::mutex> lock(s_->mutex);
        s_->wake.wait(lock, [this] { return s_->cancelled || s_->pending; });
        if (s_->cancelled) return;
        run = s_->latest;
        options = *s_->pending;
        s_->pending.reset();
      }
      try {
        Convert(run, options);
      } catch (const std::bad_alloc&) {
        Tell(s_, run, &LogoJobEvents::onFailed, std::string(texts::kNoMemoryToConvert));
      }
      s_->Reach(LogoJob::kRunEnd);
    }
  }

 private:
  void Convert(unsigned run, const LogoOptions& options) {
    if (!picture_ && !Read()) return;
    if (!s_->Current(run)) return;

    s_->Reach(LogoJob::kToneStep);
    const ScaledGrey& grey = GreyAt(options.width);
    if (!grey.ok()) {
      Tell(s_, run, &LogoJobEvents::onFailed, grey.error);
      return;
    }
    const DotImage dots = ToneDots(grey.image, options.dither, options.level);
    Tell(s_, run, &LogoJobEvents::onDots, DotsOnPaper(dots));
    if (!s_->Current(run)) return;

    s_->Reach(LogoJob::kPackStep);
    LogoResult result;
    result.raster = PackLogoRaster(dots);
    result.width = dots.width;
    result.height = dots.height;
    result.options = options;
    result.options.width = dots.width;
    result.preview = RasterOnPaper(result.raster, result.width, result.height);
    Tell(s_, run, &LogoJobEvents::onFinished, std::move(result));
  }

  bool Read() {
    // A picture that cannot be read is told once; no setting makes it readable.
    if (unreadable_) return false;
    s_->Reach(LogoJob::kReadStep);
    PictureRead read = ReadPicture(path_);
    if (!read.ok()) {
      unreadable_ = true;
      Tell(s_, kPictureNews, &LogoJobEvents::onFailed, std::move(read.error));
      return false;
    }
    LogoPicture seen{read.picture.width, read.picture.height, read.picture.rgba.size(), PictureOnPaper(read.picture)};
    picture_ = std::move(read.picture);
    Tell(s_, kPictureNews, &LogoJobEvents::onPicture, std::move(seen));
    return true;
  }

  // Scaling a large picture is the slow part; a new dither or level keeps the width.
  const ScaledGrey& GreyAt(int chosenWidth) {
    const int width = LogoPrintWidth(picture_->width, chosenWidth);
    if (width != greyWidth_) {
      grey_ = {};
      grey_ = PrepareLogoGrey(*picture_, width);
      greyWidth_ = width;
    }
    return grey_;
  }

  SharedState s_;
  std::string path_;
  std::optional<Picture> picture_;
  bool unreadable_ = false;
  int greyWidth_ = 0;
  ScaledGrey grey_;
};

}  // namespace

LogoJob::LogoJob(LogoJobEvents events, LogoJobDeliver deliver) : shared_(std::make_shared<LogoJobShared>()) {
  shared_->events = std::move(events);
  shared_->deliver = std::move(deliver);
}

LogoJob::~LogoJob() {
  Cancel();
  // The worker never waits for the observer's thread, so this cannot deadlock.
  if (worker_.joinable()) worker_.join();
}

void LogoJob::SetStepHook(std::function<void(Step)> hook) { shared_->hook = std::move(hook); }

void LogoJob::Start(const std::string& path, const LogoOptions& options) {
  if (started_) return;
  started_ = true;
  unsigned run = kPictureNews;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->cancelled) return;
    run = ++shared_->latest;
    shared_->pending = options;
  }
  try {
    worker_ = std::thread([converter = Converter(shared_, path)]() mutable { converter.Run(); });
  } catch (const std::system_error&) {
    Tell(shared_, run, &LogoJobEvents::onFailed, std::string(texts::kNoLogoWorker));
  }
}

void LogoJob::Convert(const LogoOptions& options) {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->cancelled) return;
    ++shared_->latest;
    shared_->pending = options;
  }
  shared_->wake.notify_one();
}

void LogoJob::Cancel() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->cancelled = true;
  }
  shared_->wake.notify_one();
}

}  // namespace quillon
