// The logo preview's conversion job without any toolkit: the test thread plays the observer's
// thread, running the events the job delivers when it chooses. What it must show: a run finishes
// with the raster the CLI makes and its previews, a picture that cannot be a logo is refused with
// its reason, a superseded or cancelled run never reaches the observer (not even news already on
// its way), and a job destroyed mid-run waits for its worker.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "logo/LogoConversion.h"
#include "logo/LogoJob.h"
#include "logo/PreviewImage.h"
#include "tests/logo/LogoJobGate.h"
#include "tests/logo/LogoTestFiles.h"

namespace quillon::test {
namespace {

using Step = LogoJob::Step;

// The observer's thread: what the job delivers waits here until the test runs it.
class ObserverQueue {
 public:
  LogoJobDeliver Deliver() const {
    return [q = q_](std::function<void()> event) {
      std::lock_guard<std::mutex> lock(q->mutex);
      q->events.push_back(std::move(event));
      q->arrived.notify_all();
    };
  }
  // Runs what arrives until done() holds; false after 10 s.
  bool RunUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      std::function<void()> event;
      {
        std::unique_lock<std::mutex> lock(q_->mutex);
        if (!q_->arrived.wait_until(lock, until, [this] { return !q_->events.empty(); })) return false;
        event = std::move(q_->events.front());
        q_->events.pop_front();
      }
      event();
    }
    return true;
  }
  // Runs everything that has arrived by now.
  void RunArrived() {
    for (;;) {
      std::function<void()> event;
      {
        std::lock_guard<std::mutex> lock(q_->mutex);
        if (q_->events.empty()) return;
        event = std::move(q_->events.front());
        q_->events.pop_front();
      }
      event();
    }
  }
  std::size_t Waiting() const {
    std::lock_guard<std::mutex> lock(q_->mutex);
    return q_->events.size();
  }

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> events;
  };
  std::shared_ptr<Queue> q_ = std::make_shared<Queue>();
};

// Everything the observer was told, in order of kind.
struct Told {
  std::vector<LogoPicture> pictures;
  std::vector<PreviewImage> dots;
  std::vector<LogoResult> results;
  std::vector<std::string> failures;

  LogoJobEvents Events() {
    LogoJobEvents events;
    events.onPicture = [this](LogoPicture p) { pictures.push_back(std::move(p)); };
    events.onDots = [this](PreviewImage d) { dots.push_back(std::move(d)); };
    events.onFinished = [this](LogoResult r) { results.push_back(std::move(r)); };
    events.onFailed = [this](const std::string& why) { failures.push_back(why); };
    return events;
  }
  std::size_t Count() const { return pictures.size() + dots.size() + results.size() + failures.size(); }
};

// The raster drawn back dot by dot, restated apart from the code under test.
std::vector<std::uint32_t> DotsOf(const std::vector<std::uint8_t>& raster, int width, int height) {
  std::vector<std::uint32_t> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.push_back(raster[y * (width / 8) + x / 8] & (0x80 >> (x % 8)) ? 0xFF000000u : 0xFFFFFFFFu);
  return out;
}

class LogoJobTest : public ::testing::Test {
 protected:
  std::string Bmp(const char* name, int width, int height, const PictureFn& picture = NoisyPixel) {
    const std::string path = dir.File(name);
    WriteBytes(path, MakeBmp24(width, height, picture));
    return path;
  }
  std::unique_ptr<LogoJob> Job(const LogoJobGate& gate) {
    auto job = std::make_unique<LogoJob>(told.Events(), observer.Deliver());
    job->SetStepHook(gate.Hook());
    return job;
  }
  bool Finished(std::size_t results = 1) {
    return observer.RunUntil([&] { return told.results.size() >= results; });
  }
  // A result has arrived, the worker has ended so many runs, and all they sent has arrived.
  bool Settled(const LogoJobGate& gate, int runs) {
    if (!Finished() || !gate.WaitFor(LogoJob::kRunEnd, runs)) return false;
    observer.RunArrived();
    return true;
  }

  TempDir dir;
  ObserverQueue observer;
  Told told;
};

struct FinishCase {
  const char* name;
  int width;
  int height;
  LogoOptions options;
  int printWidth;
  int printHeight;
};

void PrintTo(const FinishCase& c, std::ostream* os) { *os << c.name; }

class LogoJobFinish : public LogoJobTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(LogoJobFinish, GivesThePictureTheDotsAndTheRasterTheCliMakes) {
  const FinishCase& c = GetParam();
  const std::string path = Bmp("logo.bmp", c.width, c.height);
  LogoJobGate gate;
  auto job = Job(gate);
  job->Start(path, c.options);
  ASSERT_TRUE(Finished());

  ASSERT_EQ(told.pictures.size(), 1u);
  const LogoPicture& picture = told.pictures[0];
  EXPECT_EQ(picture.width, c.width);
  EXPECT_EQ(picture.height, c.height);
  EXPECT_EQ(picture.pixelBytes, static_cast<std::size_t>(c.width) * c.height * 4);
  ASSERT_EQ(picture.preview.pixels.size(), static_cast<std::size_t>(c.width) * c.height);
  // Upright, in the colours of the file, for a few pixels at the corners and inside.
  for (auto [x, y] : {std::pair{0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width / 2, c.height / 3}}) {
    const Bgr p = NoisyPixel(x, y);
    EXPECT_EQ(picture.preview.pixels[static_cast<std::size_t>(y) * c.width + x],
              0xFF000000u | p.r << 16 | p.g << 8 | p.b)
        << x << "," << y;
  }

  const LogoConversion cli = ConvertLogoFile(path, c.options);
  ASSERT_TRUE(cli.ok()) << cli.error;
  ASSERT_EQ(told.results.size(), 1u);
  const LogoResult& result = told.results[0];
  EXPECT_EQ(result.raster, cli.raster);
  EXPECT_EQ(result.width, c.printWidth);
  EXPECT_EQ(result.height, c.printHeight);
  EXPECT_EQ(result.options.width, c.printWidth);
  EXPECT_EQ(result.options.dither, c.options.dither);
  EXPECT_EQ(result.options.level, c.options.level);
  EXPECT_EQ(result.preview.width, c.printWidth);
  EXPECT_EQ(result.preview.pixels, DotsOf(cli.raster, c.printWidth, c.printHeight));
  // The dots shown before packing are the dots packed.
  ASSERT_EQ(told.dots.size(), 1u);
  EXPECT_EQ(told.dots[0].pixels, result.preview.pixels);
  EXPECT_TRUE(told.failures.empty());
  ASSERT_TRUE(gate.WaitFor(LogoJob::kRunEnd));
  EXPECT_EQ(gate.Steps(),
            (std::vector<Step>{LogoJob::kReadStep, LogoJob::kToneStep, LogoJob::kPackStep, LogoJob::kRunEnd}));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LogoJobFinish,
    ::testing::Values(FinishCase{"ThresholdAtItsOwnWidth", 384, 20, {}, 384, 20},
                      FinishCase{"FloydSteinbergAt640", 640, 30, {640, LogoDither::kFloydSteinberg, 165}, 640, 30},
                      FinishCase{"AtkinsonDarker", 384, 16, {0, LogoDither::kAtkinson, 200}, 384, 16},
                      FinishCase{"OrderedScaledDown", 500, 70, {0, LogoDither::kOrdered, 120}, 384, 54},
                      FinishCase{"ThresholdScaledUp", 384, 10, {640, LogoDither::kThreshold, 165}, 640, 17}),
    [](const auto& info) { return std::string(info.param.name); });

// The threshold's raster, restated from the rule rather than taken from the conversion.
TEST_F(LogoJobTest, ThresholdRasterFollowsTheRuleDotForDot) {
  const std::string path = Bmp("logo.bmp", 384, 12);
  LogoJobGate gate;
  auto job = Job(gate);
  job->Start(path, {});
  ASSERT_TRUE(Finished());
  EXPECT_EQ(told.results[0].raster, ExpectedRaster(384, 12, NoisyPixel));
}

struct RefusalCase {
  const char* name;
  std::function<void(const std::string& path)> make;
  LogoOptions options;
  const char* reasonHas;  // null: the reader's own reason for the file
  bool pictureRead;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LogoJobRefusal : public LogoJobTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LogoJobRefusal, SaysWhyAndOffersNoRaster) {
  const RefusalCase& c = GetParam();
  const std::string path = dir.File("picture");
  c.make(path);
  LogoJobGate gate;
  auto job = Job(gate);
  job->Start(path, c.options);
  ASSERT_TRUE(observer.RunUntil([&] { return !told.failures.empty(); }));
  ASSERT_TRUE(gate.WaitFor(LogoJob::kRunEnd));
  observer.RunArrived();

  ASSERT_EQ(told.failures.size(), 1u);
  if (c.reasonHas) {
    EXPECT_NE(told.failures[0].find(c.reasonHas), std::string::npos) << told.failures[0];
  } else {
    EXPECT_EQ(told.failures[0], ReadPicture(path).error);
    EXPECT_FALSE(told.failures[0].empty());
  }
  EXPECT_EQ(told.pictures.size(), c.pictureRead ? 1u : 0u);
  EXPECT_TRUE(told.results.empty());
  EXPECT_TRUE(told.dots.empty());

  // Other settings: a picture that cannot be read is not read again nor told again; one that
  // was too long at one width becomes a logo at another.
  job->Convert({384, LogoDither::kThreshold, 165});
  ASSERT_TRUE(gate.WaitFor(LogoJob::kRunEnd, 2));
  observer.RunArrived();
  EXPECT_EQ(gate.Count(LogoJob::kReadStep), 1);
  EXPECT_EQ(told.failures.size(), 1u);
  EXPECT_EQ(told.results.size(), c.pictureRead ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, LogoJobRefusal,
    ::testing::Values(RefusalCase{"NoSuchFile", [](const std::string&) {}, {}, nullptr, false},
                      RefusalCase{"CutShort",
                                  [](const std::string& path) {
                                    std::vector<std::uint8_t> bmp = MakeBmp24(384, 40, NoisyPixel);
                                    bmp.resize(54 + 1000);
                                    WriteBytes(path, bmp);
                                  },
                                  {},
                                  nullptr,
                                  false},
                      RefusalCase{"NotAPicture",
                                  [](const std::string& path) {
                                    WriteBytes(path, {'h', 'e', 'l', 'l', 'o', '\r', '\n', 0x1B, '@'});
                                  },
                                  {},
                                  nullptr,
                                  false},
                      // 2400 rows fit at 384 dots; at 640 they become 4000 rows, past the store.
                      RefusalCase{"TooLongAtTheWidthChosen",
                                  [](const std::string& path) { WriteBytes(path, MakeBmp24(384, 2400, NoisyPixel)); },
                                  {640, LogoDither::kThreshold, 165},
                                  "can store at most",
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogoJobTest, ARunSupersededMidwayStopsAtItsNextStepAndNothingOfItArrives) {
  const std::string path = Bmp("logo.bmp", 384, 40);
  LogoJobGate gate(LogoJob::kToneStep);
  auto job = Job(gate);
  job->Start(path, {});
  ASSERT_TRUE(gate.WaitFor(LogoJob::kToneStep));
  const LogoOptions later{640, LogoDither::kFloydSteinberg, 150};
  job->Convert(later);
  gate.Release();
  ASSERT_TRUE(Settled(gate, 2));

  // The first run made its dots, saw it was no longer wanted and never packed them.
  EXPECT_EQ(gate.Steps(), (std::vector<Step>{LogoJob::kReadStep, LogoJob::kToneStep, LogoJob::kRunEnd,
                                             LogoJob::kToneStep, LogoJob::kPackStep, LogoJob::kRunEnd}));
  ASSERT_EQ(told.results.size(), 1u);
  EXPECT_EQ(told.results[0].raster, ConvertLogoFile(path, later).raster);
  ASSERT_EQ(told.dots.size(), 1u);
  EXPECT_EQ(told.dots[0].width, 640);
  EXPECT_EQ(told.pictures.size(), 1u);
}

// The result of the old settings is already on its way when the user changes them: it must
// not arrive after the change, whatever order the threads ran in.
TEST_F(LogoJobTest, NewsAlreadyOnItsWayIsDroppedWhenTheSettingsChange) {
  const std::string path = Bmp("logo.bmp", 384, 40);
  LogoJobGate gate;
  auto job = Job(gate);
  job->Start(path, {});
  ASSERT_TRUE(gate.WaitFor(LogoJob::kRunEnd));
  ASSERT_EQ(observer.Waiting(), 3u);  // picture, dots, result of the first settings

  const LogoOptions later{384, LogoDither::kOrdered, 165};
  job->Convert(later);
  ASSERT_TRUE(Settled(gate, 2));
  ASSERT_EQ(told.results.size(), 1u);
  EXPECT_EQ(told.results[0].raster, ConvertLogoFile(path, later).raster);
  EXPECT_NE(told.results[0].raster, ConvertLogoFile(path).raster);
  EXPECT_EQ(told.dots.size(), 1u);
  // The picture is news of every run.
  EXPECT_EQ(told.pictures.size(), 1u);
}

TEST_F(LogoJobTest, ChangesWhileReadingComeDownToTheLastOne) {
  const std::string path = Bmp("logo.bmp", 640, 24);
  LogoJobGate gate(LogoJob::kReadStep);
  auto job = Job(gate);
  job->Start(path, {});
  ASSERT_TRUE(gate.WaitFor(LogoJob::kReadStep));
  job->Convert({0, LogoDither::kAtkinson, 165});
  job->Convert({0, LogoDither::kAtkinson, 200});
  job->Convert({384, LogoDither::kOrdered, 90});
  gate.Release();
  ASSERT_TRUE(Settled(gate, 2));

  EXPECT_EQ(gate.Count(LogoJob::kReadStep), 1);
  EXPECT_EQ(gate.Count(LogoJob::kPackStep), 1);
  ASSERT_EQ(told.results.size(), 1u);
  EXPECT_EQ(told.results[0].raster, ConvertLogoFile(path, {384, LogoDither::kOrdered, 90}).raster);
  EXPECT_EQ(told.pictures.size(), 1u);
}

struct CancelCase {
  const char* name;
  std::optional<Step> holdAt;  // where the worker is when Cancel comes; none: after the whole run
  std::vector<Step> stepsRun;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class LogoJobCancel : public LogoJobTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(LogoJobCancel, NothingArrivesAfterCancelAndTheJobStaysEnded) {
  const CancelCase& c = GetParam();
  const std::string path = Bmp("logo.bmp", 384, 64);
  LogoJobGate gate(c.holdAt);
  auto job = Job(gate);
  job->Start(path, {});
  ASSERT_TRUE(gate.WaitFor(c.holdAt.value_or(LogoJob::kRunEnd)));
  job->Cancel();
  gate.Release();
  ASSERT_TRUE(gate.WaitFor(LogoJob::kRunEnd));

  job->Convert({640, LogoDither::kAtkinson, 165});
  job->Start(path, {});
  job.reset();
  observer.RunArrived();
  EXPECT_EQ(told.Count(), 0u);
  EXPECT_EQ(gate.Steps(), c.stepsRun);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, LogoJobCancel,
    ::testing::Values(
        CancelCase{"WhileReading", LogoJob::kReadStep, {LogoJob::kReadStep, LogoJob::kRunEnd}},
        CancelCase{"WhileToning", LogoJob::kToneStep, {LogoJob::kReadStep, LogoJob::kToneStep, LogoJob::kRunEnd}},
        CancelCase{"WhilePacking",
                   LogoJob::kPackStep,
                   {LogoJob::kReadStep, LogoJob::kToneStep, LogoJob::kPackStep, LogoJob::kRunEnd}},
        CancelCase{"WithTheResultOnItsWay",
                   std::nullopt,
                   {LogoJob::kReadStep, LogoJob::kToneStep, LogoJob::kPackStep, LogoJob::kRunEnd}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogoJobTest, CancelledBeforeItStartsItNeverRuns) {
  LogoJobGate gate;
  auto job = Job(gate);
  job->Cancel();
  job->Start(Bmp("logo.bmp", 384, 8), {});
  job.reset();
  observer.RunArrived();
  EXPECT_TRUE(gate.Steps().empty());
  EXPECT_EQ(told.Count(), 0u);
}

TEST_F(LogoJobTest, DestroyedMidRunItWaitsForItsWorkerAndTellsNothingMore) {
  const std::string path = Bmp("logo.bmp", 384, 64);
  LogoJobGate gate(LogoJob::kPackStep);
  auto job = Job(gate);
  job->Start(path, {});
  ASSERT_TRUE(gate.WaitFor(LogoJob::kPackStep));
  std::thread releaser([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate.Release();
  });
  job.reset();
  // The worker's last step, late on purpose, is over before the job is gone.
  EXPECT_TRUE(gate.Ended());
  releaser.join();
  const std::size_t before = told.Count();
  observer.RunArrived();
  EXPECT_EQ(told.Count(), before);
  EXPECT_EQ(before, 0u);
}

TEST_F(LogoJobTest, DestroyedWhileWaitingForNewSettingsItEnds) {
  LogoJobGate gate;
  auto job = Job(gate);
  job->Start(Bmp("logo.bmp", 384, 8), {});
  ASSERT_TRUE(Finished());
  ASSERT_TRUE(gate.WaitFor(LogoJob::kRunEnd));
  // The worker now sleeps until asked again; the job must wake it to end it.
  job.reset();
  EXPECT_EQ(told.results.size(), 1u);
}

struct PaperCase {
  const char* name;
  std::uint8_t r, g, b, a;
  std::uint32_t shown;
};

// Transparent parts lie on white paper, by the share the alpha leaves.
TEST(PreviewImage, PictureLiesOnWhitePaper) {
  const PaperCase cases[] = {
      {"Opaque", 10, 120, 250, 255, 0xFF0A78FAu},
      {"Clear", 10, 120, 250, 0, 0xFFFFFFFFu},
      {"HalfBlack", 0, 0, 0, 128, 0xFF7F7F7Fu},
      {"HalfRed", 255, 0, 0, 128, 0xFFFF7F7Fu},
  };
  Picture picture;
  picture.width = static_cast<int>(std::size(cases));
  picture.height = 1;
  for (const PaperCase& c : cases) picture.rgba.insert(picture.rgba.end(), {c.r, c.g, c.b, c.a});
  const PreviewImage shown = PictureOnPaper(picture);
  ASSERT_EQ(shown.pixels.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(shown.pixels[i], cases[i].shown) << cases[i].name;
}

TEST(PreviewImage, SizesThatDoNotFitTheirPixelsShowNothing) {
  Picture shortPicture{2, 2, std::vector<std::uint8_t>(4 * 3, 0)};
  EXPECT_TRUE(PictureOnPaper(shortPicture).pixels.empty());
  EXPECT_TRUE(DotsOnPaper(DotImage{8, 2, std::vector<std::uint8_t>(15, 1)}).pixels.empty());
  EXPECT_TRUE(RasterOnPaper(std::vector<std::uint8_t>(2, 0xFF), 12, 1).pixels.empty());
  EXPECT_TRUE(RasterOnPaper(std::vector<std::uint8_t>(1, 0xFF), 8, 2).pixels.empty());
  EXPECT_EQ(RasterOnPaper({0x81}, 8, 1).pixels, DotsOf({0x81}, 8, 1));
}

}  // namespace
}  // namespace quillon::test
