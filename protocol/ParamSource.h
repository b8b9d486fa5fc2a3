#pragma once
// What the parameter transaction and the factory reset read from the parameter page. The
// transaction asks at the moment each step needs a value, so the desktop page answers from
// its live controls; the CLI and the tests answer from fixed values (ParamValues.h).
#include <string>

#include "base/UserInterface.h"

namespace quillon {

class ParamSource {
 public:
  virtual ~ParamSource() = default;
  // Text of the baud list ("9600" … "1200").
  virtual std::string BaudText() const = 0;
  virtual std::string DeviceName() const = 0;
  // At most 16 characters on the page. Secret: never log it in clear.
  virtual std::string Pin() const = 0;
  virtual bool AutoBind() const = 0;
  // Index into cmd::kPrintLanguages, or -1 when none is chosen.
  virtual int LanguageIndex() const = 0;
  // The "12*24" font (else "8*16").
  virtual bool Font12x24() const = 0;
  virtual bool Bold() const = 0;
  virtual bool Reverse() const = 0;
  // The page's log box, where the lines meant for the user go.
  virtual LogBox* PageLog() = 0;
  // The factory reset selects this entry ("115200") of the page's baud list.
  virtual void SelectBaudText(const std::string& text) = 0;
};

}  // namespace quillon
