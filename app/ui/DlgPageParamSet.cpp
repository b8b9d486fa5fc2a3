/*
 * Shows the printer's parameters as widgets and hands the user's choices to the command code.
 * OnInitPage creates the widgets through BuildControls and sets the starting choices;
 * RefreshLanguage then adds the remaining captions and the language names. OnSet and OnSetDefault
 * pass on the link and the page itself, whose getters read the widgets at the moment they are
 * called. Both slots and RefreshLanguage return early until m_bInitDone is set, because the
 * pointers in ctl_ are filled in only by BuildControls.
 */
#include "app/ui/DlgPageParamSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/ui/AppTexts.h"
#include "app/ui/CommandValueValidator.h"
#include "base/AppConfig.h"
#include "base/ui/QtLogBox.h"
#include "ports/PortError.h"
#include "protocol/Commands.h"
#include "protocol/FactoryReset.h"
#include "protocol/ParamTransaction.h"

namespace quillon {
namespace {

// The length is passed along because a string_view need not end in a null character.
QString ToQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

namespace {

// A refused paste would vanish without a word: the box says why, where the user looks.
void ExplainRefusal(QLineEdit* box) {
  const auto* validator = dynamic_cast<const CommandValueValidator*>(box->validator());
  if (!validator || validator->LastRefusal().isEmpty()) return;
  // The point is the box's lower left corner in screen coordinates, so the tip appears under the
  // text it speaks of.
  QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), validator->LastRefusal(), box);
}

}  // namespace

CDlgPageParamSet::CDlgPageParamSet(Link& link, QWidget* parent) : CToolPage(parent), link_(link) {}

CDlgPageParamSet::~CDlgPageParamSet() = default;

bool CDlgPageParamSet::OnInitPage() {
  BuildControls();
  ctl_.pinBox->setMaxLength(static_cast<int>(cmd::kLongestPin));
  for (const auto text : cmd::kBaudTexts) ctl_.baudList->addItem(ToQ(text));
  // The index counts within kBaudTexts, so this has to follow the loop that fills the list in that
  // order.
  ctl_.baudList->setCurrentIndex(cmd::kFactoryBaudIndex);
  ctl_.deviceBox->setText(QStringLiteral("KELVANE"));
  ctl_.font12x24->setChecked(true);
  ctl_.notAutoBind->setChecked(true);
  // A validator does not hold back setText(), so the starting texts have to fit their command
  // lines by themselves.
  ctl_.pinBox->setText(QString::fromLatin1(kDefaultPairPin));
  return true;
}

void CDlgPageParamSet::BuildControls() {
  Controls& c = ctl_;

  c.paramGroup = new QGroupBox(this);
  c.baudLabel = new QLabel(c.paramGroup);
  c.baudList = new QComboBox(c.paramGroup);
  c.deviceLabel = new QLabel(c.paramGroup);
  c.deviceBox = new QLineEdit(c.paramGroup);
  c.pinLabel = new QLabel(c.paramGroup);
  c.pinBox = new QLineEdit(c.paramGroup);
  // Masked, and a masked QLineEdit also refuses copy and drag, so the PIN never leaves it.
  c.pinBox->setEchoMode(QLineEdit::Password);
  // Both go into command lines: a line break in them would become a command of its own.
  c.deviceBox->setValidator(new CommandValueValidator(cmd::kDeviceNameValue, cmd::RenameBluetoothLine, c.deviceBox));
  // The box is the validator's parent and deletes it, and ExplainRefusal finds it again through
  // box->validator().
  c.pinBox->setValidator(new CommandValueValidator(cmd::kPinValue, cmd::ChangePinLine, c.pinBox));
  c.bindLabel = new QLabel(c.paramGroup);
  c.notAutoBind = new QRadioButton(c.paramGroup);
  c.autoBind = new QRadioButton(c.paramGroup);
  auto* paramGrid = new QGridLayout(c.paramGroup);
  paramGrid->addWidget(c.baudLabel, 0, 0);
  paramGrid->addWidget(c.baudList, 0, 1);
  paramGrid->addWidget(c.deviceLabel, 1, 0);
  paramGrid->addWidget(c.deviceBox, 1, 1);
  paramGrid->addWidget(c.pinLabel, 2, 0);
  paramGrid->addWidget(c.pinBox, 2, 1);
  paramGrid->addWidget(c.bindLabel, 3, 0);
  auto* bindRow = new QHBoxLayout;
  bindRow->addWidget(c.notAutoBind);
  bindRow->addWidget(c.autoBind);
  bindRow->addStretch();
  paramGrid->addLayout(bindRow, 3, 1);
  // The empty row 4 takes the spare height, which keeps the four rows of settings together at the
  // top.
  paramGrid->setRowStretch(4, 1);

  c.languageGroup = new QGroupBox(this);
  c.languageList = new QComboBox(c.languageGroup);
  (new QVBoxLayout(c.languageGroup))->addWidget(c.languageList);

  // Radio buttons exclude each other within one parent. With a group of its own, choosing a font
  // leaves the bind choice in paramGroup alone; bold and reverse are check boxes and combine
  // freely.
  c.fontGroup = new QGroupBox(this);
  c.font12x24 = new QRadioButton(QStringLiteral("12*24"), c.fontGroup);
  c.font8x16 = new QRadioButton(QStringLiteral("8*16"), c.fontGroup);
  c.bold = new QCheckBox(c.fontGroup);
  c.reverse = new QCheckBox(c.fontGroup);
  auto* fontGrid = new QGridLayout(c.fontGroup);
  fontGrid->addWidget(c.font12x24, 0, 0);
  fontGrid->addWidget(c.font8x16, 0, 1);
  fontGrid->addWidget(c.bold, 1, 0);
  fontGrid->addWidget(c.reverse, 1, 1);

  c.set = new QPushButton(this);
  c.set->setDefault(true);
  c.setDefault = new QPushButton(this);
  connect(c.set, &QPushButton::clicked, this, &CDlgPageParamSet::OnSet);
  // A tab page has no dialog to carry Enter to its default button; the text boxes do it.
  for (QLineEdit* box : {c.deviceBox, c.pinBox}) {
    // Goes through the button's click() rather than straight to OnSet, so Enter does nothing while
    // UpdateLinkActions has the button disabled. The box emits returnPressed only when its
    // validator accepts the text.
    connect(box, &QLineEdit::returnPressed, c.set, &QPushButton::click);
    connect(box, &QLineEdit::inputRejected, this, [box] { ExplainRefusal(box); });
  }
  connect(c.setDefault, &QPushButton::clicked, this, &CDlgPageParamSet::OnSetDefault);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(c.set);
  buttons->addWidget(c.setDefault);

  auto* right = new QVBoxLayout;
  right->addWidget(c.languageGroup);
  right->addWidget(c.fontGroup);
  right->addStretch();
  right->addLayout(buttons);

  auto* top = new QHBoxLayout;
  top->addWidget(c.paramGroup, 1);
  top->addLayout(right, 1);

  c.logBox = new QtLogBox(this);
  auto* page = new QVBoxLayout(this);
  page->addLayout(top);
  page->addWidget(c.logBox, 1);
}

void CDlgPageParamSet::FillLanguageList() {
  // Refilling a list selects its first entry on the way: put the old choice back, none included.
  const int selected = ctl_.languageList->currentIndex();
  ctl_.languageList->setCurrentIndex(-1);
  ctl_.languageList->clear();
  for (const auto name : cmd::kPrintLanguages) ctl_.languageList->addItem(ToQ(name));
  // On the first fill the saved index is -1, so no language is selected until the user picks one.
  // Later, with entry 3 chosen, clearing gives -1, the first added name makes it 0, and this line
  // brings back 3.
  ctl_.languageList->setCurrentIndex(selected);
}

void CDlgPageParamSet::RefreshLanguage() {
  // Before the page is initialised there are no widgets to caption.
  if (!m_bInitDone) return;
  Controls& c = ctl_;
  c.set->setText(QStringLiteral("&Set"));
  c.setDefault->setText(QStringLiteral("Set &Default"));
  c.paramGroup->setTitle(QStringLiteral("Set Parameters"));
  c.baudLabel->setText(QStringLiteral("Baudrate"));
  c.deviceLabel->setText(QStringLiteral("Device"));
  c.pinLabel->setText(QStringLiteral("Password"));
  c.bindLabel->setText(QStringLiteral("Bind"));
  c.notAutoBind->setText(QStringLiteral("Not AutoBind"));
  c.autoBind->setText(QStringLiteral("AutoBind"));
  c.languageGroup->setTitle(QStringLiteral("Print Language"));
  c.fontGroup->setTitle(QStringLiteral("Font Property"));
  c.bold->setText(QStringLiteral("Bold"));
  c.reverse->setText(QStringLiteral("Reverse"));
  FillLanguageList();
  update();
}

// Both buttons start work on the link, so they are locked together while a job has it.
void CDlgPageParamSet::UpdateLinkActions() {
  ctl_.set->setEnabled(!LinkBusy());
  ctl_.setDefault->setEnabled(!LinkBusy());
}

void CDlgPageParamSet::OnSet() {
  if (!m_bInitDone) return;
  try {
    // The page passes itself in, so the transaction can read the choices through the getters below
    // and write to PageLog().
    OnSetClicked(link_, *this);
  } catch (const PortError& e) {
    // The transaction has released the port lock on its way out; the user gets the system's word.
    Ui().ShowMessage(e.Text());
  }
}

void CDlgPageParamSet::OnSetDefault() {
  if (!m_bInitDone) return;
  FactoryReset(link_, *this);
}

std::string CDlgPageParamSet::BaudText() const { return ctl_.baudList->currentText().toStdString(); }

std::string CDlgPageParamSet::DeviceName() const { return ctl_.deviceBox->text().toStdString(); }

std::string CDlgPageParamSet::Pin() const { return ctl_.pinBox->text().toStdString(); }

// One button answers for the pair: notAutoBind is checked at the start, so this is false until the
// user switches.
bool CDlgPageParamSet::AutoBind() const { return ctl_.autoBind->isChecked(); }

// Gives -1 while no language is chosen, which is the state after the first fill; callers have to
// allow for it before using it as an index.
int CDlgPageParamSet::LanguageIndex() const { return ctl_.languageList->currentIndex(); }

// False means 8*16, the only other button in the group.
bool CDlgPageParamSet::Font12x24() const { return ctl_.font12x24->isChecked(); }

bool CDlgPageParamSet::Bold() const { return ctl_.bold->isChecked(); }

bool CDlgPageParamSet::Reverse() const { return ctl_.reverse->isChecked(); }

LogBox* CDlgPageParamSet::PageLog() { return ctl_.logBox; }

void CDlgPageParamSet::SelectBaudText(const std::string& text) {
  const int index = ctl_.baudList->findText(QString::fromStdString(text));
  // findText() matches the whole text and gives -1 when no entry has it, so an unknown rate leaves
  // the present choice standing. With a list holding 9600, the text 960 finds nothing.
  if (index >= 0) ctl_.baudList->setCurrentIndex(index);
}

}  // namespace quillon
