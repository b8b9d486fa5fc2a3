/*
 * Answers a transaction's questions from a plain struct, with no page behind it. The transaction
 * may ask for a value more than once and gets the same answer unless SelectBaudText or a write to
 * the public values member changes it.
 */
#pragma once
// A parameter source holding plain values: the CLI's options, the tests' cases.
#include <string>

#include "base/AppConfig.h"
#include "protocol/ParamSource.h"

namespace quillon {

// The parameter page's state right after start-up.
struct ParamValues {
  std::string baudText = "115200";
  std::string deviceName = kDefaultBtDevName;
  std::string pin = kDefaultPairPin;
  bool autoBind = false;
  // Below the first language index, so no language sequence is sent.
  int languageIndex = -1;
  bool font12x24 = true;
  bool bold = false;
  bool reverse = false;
};

class FixedParamSource : public ParamSource {
 public:
  FixedParamSource(ParamValues values, LogBox* pageLog) : values(std::move(values)), pageLog_(pageLog) {}

  std::string BaudText() const override { return values.baudText; }
  std::string DeviceName() const override { return values.deviceName; }
  std::string Pin() const override { return values.pin; }
  bool AutoBind() const override { return values.autoBind; }
  int LanguageIndex() const override { return values.languageIndex; }
  bool Font12x24() const override { return values.font12x24; }
  bool Bold() const override { return values.bold; }
  bool Reverse() const override { return values.reverse; }
  LogBox* PageLog() override { return pageLog_; }
  void SelectBaudText(const std::string& text) override { values.baudText = text; }

  ParamValues values;

 private:
  // Not deleted here, so the log box has to outlive the use of this source.
  LogBox* pageLog_;
};

}  // namespace quillon
