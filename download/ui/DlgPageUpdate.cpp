#include "download/ui/DlgPageUpdate.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <vector>

#include "base/LogLine.h"
#include "base/PrinterFile.h"
#include "base/UserInterface.h"
#include "base/ui/UiThreadRelay.h"
#include "download/BlockSender.h"
#include "download/PackFile.h"
#include "download/ui/DownloadStatus.h"
#include "download/ui/TextProgressCtrl.h"
#include "download/ui/WrappedLabel.h"
#include "logo/LogoFileCheck.h"
#include "logo/LogoTexts.h"
#include "logo/ui/DlgLogoPreView.h"

namespace quillon {
namespace {

bool DefaultConfirmer(QWidget* parent, const QString& question) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Quillon"), question, QMessageBox::NoButton, parent);
  QPushButton* stop = box.addButton(QString::fromLatin1(kStopDownloadCaption), QMessageBox::DestructiveRole);
  QPushButton* keep = box.addButton(QString::fromLatin1(kKeepDownloadingCaption), QMessageBox::RejectRole);
  // A stray Enter or Escape keeps the transfer going.
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  return box.clickedButton() == stop;
}

QString DefaultFileChooser(QWidget* parent, const FileDialogRequest& request) {
  QFileDialog dialog(parent, request.title);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The filters carry their own caption; the extra patterns stay out of sight.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(request.filter);
  if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

// "*.*" is every file on the printer maker's platform, but only dotted names here.
const FileDialogRequest kLangRequest{QStringLiteral("Open"), QStringLiteral("Language packet file(*.*) (*)"), {}};
const FileDialogRequest kFirmwareRequest{QStringLiteral("Open"), QStringLiteral("bin file(*.bin) (*.bin *.BIN)"), {}};
// Every picture the conversion reads first; the page's old BMP filter stays as the second choice.
const FileDialogRequest kLogoRequest{
    QStringLiteral("Open"),
    QStringLiteral(
        "Pictures(*.bmp *.png *.jpg *.jpeg *.gif) (*.bmp *.png *.jpg *.jpeg *.gif *.BMP *.PNG *.JPG *.JPEG *.GIF);;"
        "BMP Image(*.bmp) (*.bmp *.BMP)"),
    QStringLiteral("Image")};

// The bar a job moves, with the time of each accepted block taken on the worker, where the
// block was accepted, rather than whenever the UI thread gets to it.
class TimedProgress final : public ProgressBar {
 public:
  using BlockHandler = std::function<void(int blocks, TransferPace::TimePoint when)>;
  TimedProgress(std::shared_ptr<ProgressBar> bar, BlockHandler onBlock)
      : bar_(std::move(bar)), onBlock_(std::move(onBlock)) {}
  void SetRange(int lo, int hi) override { bar_->SetRange(lo, hi); }
  void SetPos(int pos) override {
    bar_->SetPos(pos);
    onBlock_(pos, std::chrono::steady_clock::now());
  }

 private:
  std::shared_ptr<ProgressBar> bar_;
  BlockHandler onBlock_;
};

}  // namespace

CDlgPageUpdate::CDlgPageUpdate(Link& link, QWidget* parent)
    : CToolPage(parent),
      link_(link),
      chooser_(DefaultFileChooser),
      confirmer_(DefaultConfirmer),
      relay_(std::make_shared<UiThreadRelay>(this)) {}

CDlgPageUpdate::~CDlgPageUpdate() {
  relay_->Detach();
  // The job keeps its own copy of the image and a bar handle that outlives the bar; it only
  // has to be told that nobody is watching any more.
  if (running_) RequestCancel(link_);
}

void CDlgPageUpdate::SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

bool CDlgPageUpdate::OnInitPage() {
  auto* layout = new QVBoxLayout(this);

  auto makeGroup = [&](QGroupBox*& group, QLineEdit*& path, QPushButton*& load, QPushButton*& start, JobGroup& job) {
    group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    path = new QLineEdit(group);
    load = new QPushButton(group);
    start = new QPushButton(group);
    job.bar = new CTextProgressCtrl(group);
    job.cancel = new QPushButton(QString::fromLatin1(kCancelCaption), group);
    job.cancel->setEnabled(false);
    // Two lines kept free, so that the page does not jump when a job ends with a long cause.
    job.status = new WrappedLabel(2, group);
    job.status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(path, 0, 0, 1, 3);
    grid->addWidget(load, 0, 3);
    grid->addWidget(start, 0, 4);
    grid->setColumnStretch(2, 1);
    layout->addWidget(group);
    return grid;
  };
  QGridLayout* grid = makeGroup(ctl_.langGroup, ctl_.langPath, ctl_.langLoad, ctl_.langStart, langJob_);
  grid->addWidget(langJob_.bar, 1, 0, 1, 4);
  grid->addWidget(langJob_.cancel, 1, 4);
  grid->addWidget(langJob_.status, 2, 0, 1, 5);

  grid = makeGroup(ctl_.firmwareGroup, ctl_.firmwarePath, ctl_.firmwareLoad, ctl_.firmwareStart, firmwareJob_);
  ctl_.firmwareHint = new WrappedLabel(1, ctl_.firmwareGroup);
  ctl_.firmwareHint->setText(QString::fromLatin1(kFirmwareHintText));
  grid->addWidget(ctl_.firmwareHint, 1, 0, 1, 5);
  grid->addWidget(firmwareJob_.bar, 2, 0, 1, 4);
  grid->addWidget(firmwareJob_.cancel, 2, 4);
  grid->addWidget(firmwareJob_.status, 3, 0, 1, 5);

  grid = makeGroup(ctl_.logoGroup, ctl_.logoPath, ctl_.logoLoad, ctl_.logoStart, logoJob_);
  ctl_.logoNoLabel = new QLabel(ctl_.logoGroup);
  m_cbLogoNo = new QComboBox(ctl_.logoGroup);
  m_cbLogoNo->addItems({QStringLiteral("1"), QStringLiteral("2")});
  grid->addWidget(ctl_.logoNoLabel, 1, 0);
  grid->addWidget(m_cbLogoNo, 1, 1);
  grid->addWidget(logoJob_.bar, 1, 2, 1, 2);
  grid->addWidget(logoJob_.cancel, 1, 4);
  grid->addWidget(logoJob_.status, 2, 0, 1, 5);
  layout->addStretch(1);
  // A path shows only what was loaded and will be sent: the file dialog fills it, typing
  // cannot, so the box never names one file while another goes out.
  for (QLineEdit* path : {ctl_.langPath, ctl_.firmwarePath, ctl_.logoPath}) path->setReadOnly(true);

  m_progLang = langJob_.bar;
  m_progFirmware = firmwareJob_.bar;
  m_progLogo = logoJob_.bar;
  ctl_.langCancel = langJob_.cancel;
  ctl_.firmwareCancel = firmwareJob_.cancel;
  ctl_.logoCancel = logoJob_.cancel;
  ctl_.langStatus = langJob_.status;
  ctl_.firmwareStatus = firmwareJob_.status;
  ctl_.logoStatus = logoJob_.status;

  connect(ctl_.langLoad, &QPushButton::clicked, this, &CDlgPageUpdate::OnLoadLang);
  connect(ctl_.langStart, &QPushButton::clicked, this, &CDlgPageUpdate::OnStartLang);
  connect(ctl_.firmwareLoad, &QPushButton::clicked, this, &CDlgPageUpdate::OnLoadFirmware);
  connect(ctl_.firmwareStart, &QPushButton::clicked, this, &CDlgPageUpdate::OnStartFirmware);
  connect(ctl_.logoLoad, &QPushButton::clicked, this, &CDlgPageUpdate::OnLoadLogo);
  connect(ctl_.logoStart, &QPushButton::clicked, this, &CDlgPageUpdate::OnStartLogo);
  connect(ctl_.langPath, &QLineEdit::textChanged, this, &CDlgPageUpdate::UpdateButtons);
  connect(ctl_.firmwarePath, &QLineEdit::textChanged, this, &CDlgPageUpdate::UpdateButtons);
  for (DownloadKind kind : {DownloadKind::LangPack, DownloadKind::Firmware, DownloadKind::Logo})
    connect(Group(kind).cancel, &QPushButton::clicked, this, [this, kind] { OnCancel(kind); });

  m_progLang->SetPos(0);
  m_progFirmware->SetPos(0);
  m_progLogo->SetPos(0);
  m_cbLogoNo->setCurrentIndex(0);
  UpdateButtons();
  return true;
}

CDlgPageUpdate::JobGroup& CDlgPageUpdate::Group(DownloadKind kind) {
  switch (kind) {
    case DownloadKind::LangPack: return langJob_;
    case DownloadKind::Firmware: return firmwareJob_;
    case DownloadKind::Logo: break;
  }
  return logoJob_;
}

const CDlgPageUpdate::JobGroup& CDlgPageUpdate::Group(DownloadKind kind) const {
  return const_cast<CDlgPageUpdate*>(this)->Group(kind);
}

void CDlgPageUpdate::RefreshLanguage() {
  if (!m_bInitDone) return;
  ctl_.langGroup->setTitle(QStringLiteral("Language Upgrade"));
  ctl_.langLoad->setText(QStringLiteral("Loading pack"));
  // The specified captions, each start button with a key of its own.
  ctl_.langStart->setText(QStringLiteral("&Upgrade"));
  ctl_.firmwareGroup->setTitle(QStringLiteral("Firmware Upgrade"));
  ctl_.firmwareLoad->setText(QStringLiteral("Loading pack"));
  ctl_.firmwareStart->setText(QStringLiteral("U&pgrade"));
  ctl_.logoGroup->setTitle(QStringLiteral("Download NV LOGO"));
  ctl_.logoLoad->setText(QStringLiteral("Loading Logo file"));
  ctl_.logoStart->setText(QStringLiteral("&Download"));
  ctl_.logoNoLabel->setText(QStringLiteral("Logo No:"));
}

void CDlgPageUpdate::OnMainMessage(int message, std::uint32_t) {
  // Our own jobs report through their done callback; a stray message while one of them
  // still runs must not unlock the buttons under it.
  if (message == WM_DOWNLOAD_DONE && running_ && !IsDownloadRunning(link_)) OnDownloadDone(nullptr);
}

QString CDlgPageUpdate::ChooseFile(const FileDialogRequest& request) {
  return chooser_ ? chooser_(this, request) : QString();
}

void CDlgPageUpdate::ResetBar(CTextProgressCtrl* bar, int blocks) {
  bar->SetPos(0);
  bar->SetRange(0, blocks);
  bar->SetPos(0);
}

void CDlgPageUpdate::UpdateButtons() {
  if (!ctl_.langStart) return;
  // Our own job, or anyone's claim on the link: nothing more may start.
  const bool idle = !running_ && !LinkBusy();
  ctl_.langStart->setEnabled(idle && !ctl_.langPath->text().isEmpty());
  ctl_.firmwareStart->setEnabled(idle && !ctl_.firmwarePath->text().isEmpty());
  ctl_.logoStart->setEnabled(idle);
  // The job has read the slot already: a new choice would only show a number it does not use.
  m_cbLogoNo->setEnabled(running_ != DownloadKind::Logo);
  // A group's buffer must not be replaced while its job still reads it.
  ctl_.langLoad->setEnabled(running_ != DownloadKind::LangPack);
  ctl_.firmwareLoad->setEnabled(running_ != DownloadKind::Firmware);
  ctl_.logoLoad->setEnabled(running_ != DownloadKind::Logo);
  // Only the running job can be stopped, and only once.
  for (DownloadKind kind : {DownloadKind::LangPack, DownloadKind::Firmware, DownloadKind::Logo})
    Group(kind).cancel->setEnabled(running_ == kind && !cancelling_);
}

QString CDlgPageUpdate::LoadPack(const FileDialogRequest& request, PackGroup group) {
  const QString path = ChooseFile(request);
  if (path.isEmpty()) return {};
  if (group.nameCheck) {
    const std::string problem = group.nameCheck(QFile::encodeName(QFileInfo(path).fileName()).toStdString());
    if (!problem.empty()) {
      Ui().ShowMessage(problem);
      return {};
    }
  }
  // A failed load leaves whatever the group had before.
  ImageBytes data;
  const std::string problem = LoadPackFile(QFile::encodeName(path).toStdString(), group.kind, data);
  if (!problem.empty()) {
    Ui().ShowMessage(problem);
    return {};
  }
  // Only a file read whole replaces the group's previous one.
  *group.data = std::move(data);
  *group.length = (*group.data)->size();
  *group.blocks = ExpectedBlockCount(*group.length);
  ResetBar(group.bar, *group.blocks);
  // The last run's end was about the file that is no longer loaded.
  group.status->clear();
  group.path->setText(path);
  UpdateButtons();
  return path;
}

void CDlgPageUpdate::OnLoadLang() {
  const QString path = LoadPack(kLangRequest, {DownloadKind::LangPack, &m_pLangData, &m_nLangLen, &m_nLangBlocks,
                                               m_progLang, ctl_.langStatus, ctl_.langPath, LangFileNameProblem});
  if (!path.isEmpty()) m_strLangFileName = QFile::encodeName(QFileInfo(path).fileName()).toStdString();
}

void CDlgPageUpdate::OnLoadFirmware() {
  LoadPack(kFirmwareRequest, {DownloadKind::Firmware, &m_pFirmwareData, &m_nFirmwareLen, &m_nFirmwareBlocks,
                              m_progFirmware, ctl_.firmwareStatus, ctl_.firmwarePath, nullptr});
}

void CDlgPageUpdate::OnLoadLogo() {
  const QString path = ChooseFile(kLogoRequest);
  if (path.isEmpty()) return;
  const std::string file = QFile::encodeName(path).toStdString();
  // No width is chosen here: a BMP keeps to the printer's widths, other pictures are scaled.
  std::string problem = PrinterFileRefusal(file, PrinterFileKind::LogoPicture);
  if (problem.empty()) problem = CheckLogoPicture(file, false);
  // The check names a file it could open but not read far enough as one it could not open.
  if (problem == kLogoOpenFailedText && QFile(path).open(QIODevice::ReadOnly)) problem = texts::kBmpTooShort;
  if (!problem.empty()) {
    Ui().ShowMessage(problem);
    return;
  }
  std::vector<std::uint8_t> raster;
  {
    CDlgLogoPreView preview(this);
    preview.SetFilePath(path);
    if (preview.exec() != QDialog::Accepted) return;
    raster = preview.LogoRaster();
  }
  m_nLogoLen = static_cast<int>(raster.size());
  m_pLogoData = std::make_shared<const std::vector<std::uint8_t>>(std::move(raster));
  ctl_.logoPath->setText(path);
  m_nLogoBlocks = ExpectedBlockCount(static_cast<std::uint64_t>(m_nLogoLen));
  ResetBar(m_progLogo, m_nLogoBlocks);
  ctl_.logoStatus->clear();
}

void CDlgPageUpdate::OnStartLang() { Start(DownloadKind::LangPack, m_pLangData, m_nLangBlocks); }

void CDlgPageUpdate::OnStartFirmware() {
  if (!m_pFirmwareData) {
    Ui().ShowMessage(texts::kSelectFileToSend);
    return;
  }
  Start(DownloadKind::Firmware, m_pFirmwareData, m_nFirmwareBlocks);
}

void CDlgPageUpdate::OnStartLogo() { Start(DownloadKind::Logo, m_pLogoData, m_nLogoBlocks); }

QTabWidget* CDlgPageUpdate::TabSheet() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* sheet = qobject_cast<QTabWidget*>(w)) return sheet;
  return nullptr;
}

void CDlgPageUpdate::Start(DownloadKind kind, const ImageBytes& image, int blocks) {
  // A path typed by hand loads nothing: there has to be an image behind the button.
  if (!image) {
    Ui().ShowMessage(texts::kSelectFileToSend);
    return;
  }
  if (running_) return;  // a click queued before the buttons were disabled

  JobGroup& group = Group(kind);
  DownloadJob job;
  job.link = &link_;
  job.image = image;
  job.expectedBlocks = blocks;
  job.progress = std::make_shared<TimedProgress>(
      group.bar->WorkerHandle(), [relay = relay_, this, kind](int done, TransferPace::TimePoint when) {
        relay->Post([this, kind, done, when] { OnBlockAccepted(kind, done, when); });
      });
  job.langFileName = m_strLangFileName;
  job.logoIndex = m_cbLogoNo->currentIndex();
  // Printers in upgrade mode listen at this rate, whatever they were set to before; the job
  // puts the link back to its own rate when it ends.
  const std::uint32_t rateBefore = link_.Baud();
  if (kind == DownloadKind::Firmware) {
    job.restoreBaud = rateBefore;
    link_.SetBaud(kUpgradeBaudRate);
  }
  job.onDone = [relay = relay_, this](const DownloadOutcome& outcome) {
    relay->Post([this, outcome] { OnDownloadDone(&outcome); });
  };

  // A repeated send starts from an empty bar, not from the last run's end.
  group.bar->SetPos(0);
  group.pace = TransferPace(image->size());
  group.blocks = blocks;
  group.status->setText(QString::fromStdString(DownloadWaitingText(kind)));
  running_ = kind;
  cancelling_ = false;
  UpdateButtons();
  if (!StartDownload(kind, std::move(job))) {
    link_.SetBaud(rateBefore);
    running_.reset();
    group.status->clear();
    UpdateButtons();
    return;
  }
  if (kind == DownloadKind::LangPack) LockAllButTheLangPackJob();
}

void CDlgPageUpdate::LockAllButTheLangPackJob() {
  for (QWidget* w : {static_cast<QWidget*>(ctl_.langPath), static_cast<QWidget*>(ctl_.firmwareGroup),
                     static_cast<QWidget*>(ctl_.logoGroup)}) {
    // What someone else has disabled stays theirs to enable.
    if (w->testAttribute(Qt::WA_ForceDisabled)) continue;
    w->setEnabled(false);
    locked_.emplace_back(w);
  }
  QTabWidget* sheet = TabSheet();
  if (!sheet) return;
  // The other pages' tabs are greyed one by one, so that a page that cannot touch the link
  // (the help) stays readable while the pack goes out.
  for (int i = 0; i < sheet->count(); ++i) {
    QWidget* tab = sheet->widget(i);
    if (!tab || tab == this || tab->isAncestorOf(this) || !sheet->isTabEnabled(i)) continue;
    if (tab->property(kStaysUsableDuringJobs).toBool()) continue;
    const auto pages = tab->findChildren<QWidget*>();
    if (std::any_of(pages.begin(), pages.end(),
                    [](QWidget* w) { return w->property(kStaysUsableDuringJobs).toBool(); }))
      continue;
    sheet->setTabEnabled(i, false);
    lockedTabs_.emplace_back(tab);
  }
}

void CDlgPageUpdate::Unlock() {
  for (const QPointer<QWidget>& w : locked_)
    if (w) w->setEnabled(true);
  locked_.clear();
  if (QTabWidget* sheet = TabSheet())
    for (const QPointer<QWidget>& tab : lockedTabs_)
      if (tab && sheet->indexOf(tab) >= 0) sheet->setTabEnabled(sheet->indexOf(tab), true);
  lockedTabs_.clear();
}

bool CDlgPageUpdate::ConfirmAbandon(bool closing) {
  // A logo is sent again in seconds; a firmware or a pack cut short leaves the printer waiting.
  if (!running_ || *running_ == DownloadKind::Logo || cancelling_) return true;
  const char* question = *running_ == DownloadKind::Firmware ? kAbandonFirmwareQuestion : kAbandonPackQuestion;
  QString text = QString::fromUtf8(question);
  text += QStringLiteral("\n\n") + QString::fromUtf8(closing ? kAbandonAndCloseQuestion : kAbandonQuestion);
  return confirmer_ ? confirmer_(this, text) : true;
}

void CDlgPageUpdate::SetConfirmer(Confirmer confirmer) { confirmer_ = std::move(confirmer); }

void CDlgPageUpdate::OnCancel(DownloadKind kind) {
  if (running_ != kind || cancelling_) return;
  if (!ConfirmAbandon(false)) return;
  // The job may have ended while the question was open.
  if (running_ != kind || cancelling_) return;
  cancelling_ = true;
  RequestCancel(link_);
  Group(kind).status->setText(QString::fromLatin1(kCancellingText));
  UpdateButtons();
}

void CDlgPageUpdate::OnBlockAccepted(DownloadKind kind, int blocks, TransferPace::TimePoint when) {
  JobGroup& group = Group(kind);
  group.pace.BlockAccepted(blocks, when);
  // A bar set back after a failure is no progress; the end's own line follows.
  if (running_ != kind || cancelling_ || blocks <= 0) return;
  group.status->setText(QString::fromStdString(DownloadRunningText(group.blocks, group.pace)));
}

void CDlgPageUpdate::OnDownloadDone(const DownloadOutcome* outcome) {
  if (running_ && outcome) {
    const JobGroup& group = Group(*running_);
    group.status->setText(QString::fromStdString(DownloadEndText(*running_, *outcome, group.blocks)));
    if (outcome->end == DownloadEnd::Cancelled) AppendLogLine(kCancelledLogLine);
  }
  running_.reset();
  cancelling_ = false;
  Unlock();
  UpdateButtons();
}

}  // namespace quillon
