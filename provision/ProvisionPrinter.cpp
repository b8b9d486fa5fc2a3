/*
 * Takes one printer through a plan on the calling thread and turns what happens into a
 * PrinterResult. PrinterRun makes the link from the port's address and the plan's settings, checks
 * the values of the set steps up front, then runs the steps in order until one fails or a stop is
 * seen. What the link and the steps say comes back through PrinterUi, which hands each line to the
 * output and keeps the latest, so that a step failing without a reason of its own can borrow it.
 * The link is attached to the control before the first step and detached before it is destroyed.
 */
#include "provision/ProvisionPrinter.h"

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>

#include "base/TextFormat.h"
#include "download/DownloadJob.h"
#include "ports/LinkEnd.h"
#include "ports/LinkOpenFailure.h"
#include "ports/VirtualPort.h"
#include "printtest/PrintTests.h"
#include "protocol/ParamTransaction.h"
#include "provision/PortLinks.h"
#include "provision/ProvisionTexts.h"

namespace quillon::provision {
namespace {

using Clock = std::chrono::steady_clock;

// A steady clock keeps durations right even when the system's time is changed during a run.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Text without the line ends the printer's messages carry.
std::string Line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The printer's own seam: its messages become lines of the run's output, and the last one
// explains a step that failed. It answers for nobody at a screen.
class PrinterUi : public IUserInterface, public LogBox {
 public:
  PrinterUi(const PrinterLabel& label, ProvisionOutput& out) : label_(label), out_(out) {}

  void ShowMessage(const std::string& text) override { Note(text); }
  // Nobody can choose, so the answer is no index into the list, and the noted text is there to
  // explain the step if the link then fails to open.
  int ChooseRemoteDevice(const std::vector<RemoteDev>&) override {
    Note(texts::kSeveralBtPrinters);
    return -1;
  }
  void SendMainMessage(int, std::uint32_t) override {}
  void PostMainMessage(int, std::uint32_t) override {}
  void SetWaitCursor(bool) override {}
  // The parameter transaction's page log.
  void AppendText(const std::string& text) override { Note(text); }

  std::string LastWords() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }
  // Run calls this before each step, so that a failure is not explained with words left over from
  // an earlier one.
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    last_.clear();
  }

 private:
  // An empty line returns before it can replace last_: "Busy\r\n" followed by "\n" leaves "Busy"
  // as the last words. The lock covers the store alone and is released before Said, so the output
  // is not called with the mutex held.
  void Note(const std::string& text) {
    const std::string line = Line(text);
    if (line.empty()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last_ = line;
    }
    out_.Said(label_, line);
  }

  const PrinterLabel& label_;
  ProvisionOutput& out_;
  std::mutex mutex_;
  std::string last_;
};

// The printer's diagnostic trace, in the process's log with the port in front.
class PortTrace : public LogBox {
 public:
  explicit PortTrace(std::string port) : prefix_(std::move(port) + ": ") {}
  void AppendText(const std::string& text) override { g_pLogBox.Append(prefix_ + text); }

 private:
  const std::string prefix_;
};

// A download step's blocks, told as the printer accepts them.
class StepProgress : public ProgressBar {
 public:
  StepProgress(ProvisionOutput& out, const PrinterLabel& label, std::string step, int total)
      : out_(out), label_(label), step_(std::move(step)), total_(total) {}
  void SetRange(int, int) override {}
  // Position 0 comes before any block is accepted, so it is not told as progress.
  void SetPos(int pos) override {
    if (pos > 0) out_.Progress(label_, step_, pos, total_);
  }

 private:
  ProvisionOutput& out_;
  const PrinterLabel& label_;
  const std::string step_;
  const int total_;
};

class PrinterRun {
 public:
  PrinterRun(const ProvisionPlan& plan, const PrinterTask& task, ProvisionOutput& out, PrinterControl& control)
      : task_(task),
        out_(out),
        control_(control),
        label_{task.port, task.number, PrinterName(plan, task)},
        ui_(label_, out),
        trace_(task.port) {}

  PrinterResult Run(const ProvisionPlan& plan, const PrinterProgress& progress) {
    const auto start = Clock::now();
    PrinterResult result;
    result.port = task_.port;
    result.ok = true;
    out_.PrinterStarted(label_);
    if (task_.provisionedAs) return Refused(plan, result, start);
    std::string error;
    // When the port yields no address, link_ stays null and error is kept for the step loop, where
    // the first step to start fails with it as its message.
    if (const std::optional<LinkAddress> address = PortAddress(task_.port, error))
      link_ = MakeLink(*address, LinkSettingsFor(plan, *address, task_.baud), ui_, &trace_);
    if (link_) control_.Attach(*link_);
    // Values this printer cannot be given (its number not in the list of names) fail it before
    // anything is sent, not half-way through the plan.
    for (const PlanStep& step : plan.steps) {
      // ValuesForPrinter writes its reason straight into this result. With a firmware step first
      // and a refused set step second, the report holds the set step alone and no firmware is
      // sent.
      StepResult refused{StepName(step.kind), false, 0, {}};
      ParamValues values;
      if (step.kind != StepKind::Set || ValuesForPrinter(step, task_.number, task_.port, values, refused.message))
        continue;
      out_.StepStarted(label_, refused.step);
      out_.StepEnded(label_, refused);
      result.ok = false;
      result.steps.push_back(std::move(refused));
      break;
    }
    for (const PlanStep& step : plan.steps) {
      if (step.kind == StepKind::Set) result.name = label_.name;
      if (!result.ok) break;
      // A stop is looked for between steps, and the step that was due is recorded as failed with 0
      // seconds. Stopped while the first of three steps succeeds, the result holds two entries:
      // the first ok, the second not.
      if (control_.Stopped()) {
        result.ok = false;
        result.steps.push_back({StepName(step.kind), false, 0, texts::kStoppedBeforeStep});
        break;
      }
      out_.StepStarted(label_, StepName(step.kind));
      const auto stepStart = Clock::now();
      ui_.Forget();
      StepResult done{StepName(step.kind), false, 0, {}};
      if (!link_) {
        done.message = error;
      } else {
        // An exception leaves done.ok false and becomes the step's message, so the step is still
        // reported and the link still ended and detached below.
        try {
          done.ok = RunStep(step, done.message);
        } catch (const std::exception& e) {
          // A port's error (PortError) says the system's text for its code.
          done.message = e.what();
        }
      }
      done.seconds = SecondsSince(stepStart);
      out_.StepEnded(label_, done);
      result.ok = done.ok;
      result.steps.push_back(std::move(done));
      result.seconds = SecondsSince(start);
      if (progress) {
        // Not provisioned until it has finished, whatever its steps so far say.
        PrinterResult soFar = result;
        // The copy alone is altered, because result.ok decides whether the loop goes on.
        soFar.ok = false;
        progress(soFar);
      }
    }
    // The link is ended and detached while it still exists, so the control is not left with one
    // that is gone.
    if (link_) {
      EndLink(*link_);
      control_.Detach(*link_);
    }
    link_.reset();
    return Ended(result, start);
  }

 private:
  // Both a full run and a refusal leave through here, so finished is set in one place. The total
  // is taken after the link has been ended and includes that time.
  PrinterResult Ended(PrinterResult& result, Clock::time_point start) {
    result.seconds = SecondsSince(start);
    result.finished = true;
    out_.PrinterEnded(label_, result);
    return result;
  }

  // Before the link is opened: the printer is told apart by its identity alone.
  PrinterResult Refused(const ProvisionPlan& plan, PrinterResult& result, Clock::time_point start) {
    // The refusal is booked under the plan's first step although nothing has run; front() needs a
    // plan with at least one step.
    StepResult refused{StepName(plan.steps.front().kind), false, 0,
                       FormatText(texts::kProvisionedBeforeFormat, task_.number)};
    // The optional being set is what refuses the printer; an empty name inside it just means there
    // is none to add to the message.
    if (!task_.provisionedAs->empty()) refused.message += " " + *task_.provisionedAs;
    out_.StepStarted(label_, refused.step);
    out_.StepEnded(label_, refused);
    result.ok = false;
    result.steps.push_back(std::move(refused));
    return Ended(result, start);
  }

  // Why a step that did not go through failed: the last thing the printer's link or the step
  // said, or else the plain reason.
  std::string Because(const char* fallback) {
    std::string words = ui_.LastWords();
    return words.empty() ? fallback : words;
  }

  // Returns false in every case, so a step can return it directly. The link's own failure reason
  // comes first, then the last words, then the plain text.
  bool OpenFailed(std::string& message) {
    std::string why = LinkOpenFailure(*link_);
    message = why.empty() ? Because(texts::kLinkNotOpened) : why;
    return false;
  }

  bool RunStep(const PlanStep& step, std::string& message) {
    switch (step.kind) {
      case StepKind::Set: return RunSet(step, message);
      case StepKind::SelfTest: return RunSelfTest(message);
      case StepKind::Font:
      case StepKind::Logo:
      case StepKind::Firmware: return RunDownload(step, message);
    }
    // Reached only by a value outside StepKind; with no default above, a compiler can warn when a
    // new kind is not handled.
    return false;
  }

  bool RunSet(const PlanStep& step, std::string& message) {
    ParamValues values;
    // The early check in Run dropped the values it worked out, so they are expanded again here,
    // before the link is opened.
    if (!ValuesForPrinter(step, task_.number, task_.port, values, message)) return false;
    if (!link_->Open()) return OpenFailed(message);
    FixedParamSource source(values, &ui_);
    if (!OnSetClicked(*link_, source)) {
      message = Because(texts::kSetStopped);
      return false;
    }
    message = texts::kStepOk;
    return true;
  }

  bool RunSelfTest(std::string& message) {
    if (!link_->Open()) return OpenFailed(message);
    const auto sent = printtest::StartTest(*link_, printtest::TestKind::SelfTest, -1);
    // The test can still report an unopened link after Open succeeded; that gets the open
    // failure's reason, while other failures mean the test was not sent.
    if (sent == printtest::SendResult::NotOpened) return OpenFailed(message);
    if (sent != printtest::SendResult::Sent) {
      message = Because(texts::kNotSent);
      return false;
    }
    message = texts::kStepOk;
    return true;
  }

  bool RunDownload(const PlanStep& step, std::string& message) {
    DownloadJob job;
    job.link = link_.get();
    job.image = step.image;
    job.expectedBlocks = ExpectedBlockCount(step.image ? step.image->size() : 0);
    job.progress = std::make_shared<StepProgress>(out_, label_, StepName(step.kind), job.expectedBlocks);
    job.langFileName = step.fileName;
    // The plan counts slots from 1 and the job from 0, so slot 2 becomes index 1.
    job.logoIndex = step.slot - 1;
    DownloadOutcome outcome;
    // Capturing the local by reference holds only because the job runs to its end inside this
    // function; on another thread the callback could outlive it.
    job.onDone = [&outcome](const DownloadOutcome& o) { outcome = o; };
    if (step.kind == StepKind::Firmware) link_->SetBaud(kUpgradeBaudRate);
    control_.ArmForTransfer(*link_);
    // This thread is the printer's only user: the job runs right here.
    switch (step.kind) {
      case StepKind::Font: DownloadLangPackThread(job); break;
      case StepKind::Logo: DownloadLogoThread(job); break;
      default: DownloadFirmwareThread(job); break;
    }
    // This function does not open the link itself, so a link that would not open shows up in the
    // job's outcome.
    if (outcome.end == DownloadEnd::NotOpened) return OpenFailed(message);
    message = outcome.message;
    // The reason follows in brackets, so "Stopped" with the reason "timeout" reads "Stopped
    // (timeout)"; a null reason adds nothing.
    if (const char* why = DownloadEndReason(outcome.end)) message += std::string(" (") + why + ")";
    return outcome.Done();
  }

  const PrinterTask& task_;
  ProvisionOutput& out_;
  PrinterControl& control_;
  // Members are built in this order and destroyed in reverse: ui_ refers to label_, and link_ is
  // made with ui_ and trace_, so it must stay declared after them.
  const PrinterLabel label_;
  PrinterUi ui_;
  PortTrace trace_;
  std::unique_ptr<Link> link_;
};

}  // namespace

// The first set step decides, as the loop returns at it even when it gives no name. If its values
// are refused the name is empty and the reason is dropped here; the check in Run meets the refusal
// again and reports it.
std::string PrinterName(const ProvisionPlan& plan, const PrinterTask& task) {
  for (const PlanStep& step : plan.steps) {
    if (step.kind != StepKind::Set) continue;
    ParamValues values;
    std::string why;
    return ValuesForPrinter(step, task.number, task.port, values, why) ? values.deviceName : std::string();
  }
  return {};
}

// The temporary run keeps references to the task, the output and the control, which all outlast
// this call.
PrinterResult ProvisionPrinter(const ProvisionPlan& plan, const PrinterTask& task, ProvisionOutput& out,
                               PrinterControl& control, const PrinterProgress& progress) {
  return PrinterRun(plan, task, out, control).Run(plan, progress);
}

}  // namespace quillon::provision
