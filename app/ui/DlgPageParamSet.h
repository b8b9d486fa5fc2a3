#pragma once
// The "Set parameters" tab: the printer's baud rate, Bluetooth name, PIN and binding, and
// its print settings. The page holds no copy of them: the transaction and the factory reset
// read the controls while they run.
#include "base/ui/ToolPage.h"
#include "ports/Link.h"
#include "protocol/ParamSource.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quillon {

class QtLogBox;

class CDlgPageParamSet : public CToolPage, public ParamSource {
  Q_OBJECT

 public:
  // Works on `link` (the desktop's), which outlives the page.
  explicit CDlgPageParamSet(Link& link, QWidget* parent = nullptr);
  ~CDlgPageParamSet() override;

  void RefreshLanguage() override;

  // ParamSource, answered from the live controls.
  std::string BaudText() const override;
  std::string DeviceName() const override;
  std::string Pin() const override;
  bool AutoBind() const override;
  int LanguageIndex() const override;
  bool Font12x24() const override;
  bool Bold() const override;
  bool Reverse() const override;
  LogBox* PageLog() override;
  void SelectBaudText(const std::string& text) override;

  // The "Set" and "Set Default" buttons.
  void OnSet();
  void OnSetDefault();

  // Null until the page has been shown once.
  struct Controls {
    QGroupBox* paramGroup;
    QLabel* baudLabel;
    QComboBox* baudList;
    QLabel* deviceLabel;
    QLineEdit* deviceBox;
    QLabel* pinLabel;
    QLineEdit* pinBox;
    QLabel* bindLabel;
    QRadioButton* notAutoBind;
    QRadioButton* autoBind;
    QGroupBox* languageGroup;
    QComboBox* languageList;
    QGroupBox* fontGroup;
    QRadioButton* font12x24;
    QRadioButton* font8x16;
    QCheckBox* bold;
    QCheckBox* reverse;
    QPushButton* set;
    QPushButton* setDefault;
    QtLogBox* logBox;
  };
  const Controls& Ctl() const { return ctl_; }

 protected:
  bool OnInitPage() override;
  void UpdateLinkActions() override;

 private:
  void BuildControls();
  void FillLanguageList();

  Link& link_;
  Controls ctl_{};
};

}  // namespace quillon
