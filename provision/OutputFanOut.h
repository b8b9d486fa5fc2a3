#pragma once
// One run's output told to several listeners (the terminal, the event stream, the tracker of
// running steps), each in the order added.
#include <vector>

#include "provision/ProvisionPrinter.h"

namespace quillon::provision {

class OutputFanOut : public ProvisionOutput {
 public:
  void Add(ProvisionOutput& out) { outs_.push_back(&out); }

  void PrinterStarted(const PrinterLabel& p) override {
    for (auto* o : outs_) o->PrinterStarted(p);
  }
  void StepStarted(const PrinterLabel& p, const std::string& step) override {
    for (auto* o : outs_) o->StepStarted(p, step);
  }
  void Progress(const PrinterLabel& p, const std::string& step, int blocks, int total) override {
    for (auto* o : outs_) o->Progress(p, step, blocks, total);
  }
  void StepEnded(const PrinterLabel& p, const StepResult& step) override {
    for (auto* o : outs_) o->StepEnded(p, step);
  }
  void Said(const PrinterLabel& p, const std::string& text) override {
    for (auto* o : outs_) o->Said(p, text);
  }
  void PrinterEnded(const PrinterLabel& p, const PrinterResult& result) override {
    for (auto* o : outs_) o->PrinterEnded(p, result);
  }

 private:
  std::vector<ProvisionOutput*> outs_;
};

}  // namespace quillon::provision
