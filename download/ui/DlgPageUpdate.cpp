#include "download/ui/DlgPageUpdate.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <fstream>
#include <new>
#include <vector>

#include "base/UserInterface.h"
#include "download/ui/TextProgressCtrl.h"
#include "base/ui/UiThreadRelay.h"
#include "logo/LogoFileCheck.h"
#include "logo/ui/DlgLogoPreView.h"
#include "ports/PortRegistry.h"

namespace quillon {
namespace {

constexpr const char* kSelectFileText = "Please select a file to send!";
constexpr const char* kAllocFailedText = "Memory alloc failed! Please try again!";
constexpr const char* kLoadFailedText = "Load file failed! Please try again!";
constexpr std::uint64_t kMaxPackBytes = std::uint64_t{1} << 32;

// Reads the whole file into a buffer of its own; `out` is only touched on success, so a
// failed load leaves whatever the page had before.
std::string ReadPackFile(const QString& path, ImageBytes& out) {
  std::ifstream file(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::ate);
  if (!file) return kSelectFileText;
  const std::streamoff end = file.tellg();
  if (end < 0 || static_cast<std::uint64_t>(end) >= kMaxPackBytes) return kLoadFailedText;
  const auto length = static_cast<std::size_t>(end);
  std::shared_ptr<std::vector<std::uint8_t>> bytes;
  try {
    bytes = std::make_shared<std::vector<std::uint8_t>>(length);
  } catch (const std::bad_alloc&) {
    return kAllocFailedText;
  }
  file.seekg(0);
  if (length > 0 && !file.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(length)))
    return kLoadFailedText;
  out = std::move(bytes);
  return {};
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
    QStringLiteral("Pictures(*.bmp *.png *.jpg *.jpeg *.gif) (*.bmp *.png *.jpg *.jpeg *.gif *.BMP *.PNG *.JPG *.JPEG *.GIF);;"
                   "BMP Image(*.bmp) (*.bmp *.BMP)"),
    QStringLiteral("Image")};

}  // namespace

CDlgPageUpdate::CDlgPageUpdate(QWidget* parent)
    : CToolPage(parent), m_chooser(DefaultFileChooser), m_relay(std::make_shared<UiThreadRelay>(this)) {}

CDlgPageUpdate::~CDlgPageUpdate() {
  m_relay->Detach();
  // The job keeps its own copy of the image and a bar handle that outlives the bar; it only
  // has to be told that nobody is watching any more.
  if (m_running) RequestCancel(ActiveLink());
}

void CDlgPageUpdate::SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

bool CDlgPageUpdate::OnInitPage() {
  auto* layout = new QVBoxLayout(this);

  auto makeGroup = [&](QGroupBox*& group, QLineEdit*& path, QPushButton*& load, QPushButton*& start,
                       CTextProgressCtrl*& bar) {
    group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    path = new QLineEdit(group);
    load = new QPushButton(group);
    start = new QPushButton(group);
    bar = new CTextProgressCtrl(group);
    grid->addWidget(path, 0, 0, 1, 3);
    grid->addWidget(load, 0, 3);
    grid->addWidget(start, 0, 4);
    grid->setColumnStretch(2, 1);
    layout->addWidget(group);
    return grid;
  };
  QGridLayout* grid = makeGroup(m_ctl.langGroup, m_ctl.langPath, m_ctl.langLoad, m_ctl.langStart, m_progLang);
  grid->addWidget(m_progLang, 1, 0, 1, 5);
  grid = makeGroup(m_ctl.firmwareGroup, m_ctl.firmwarePath, m_ctl.firmwareLoad, m_ctl.firmwareStart, m_progFirmware);
  grid->addWidget(m_progFirmware, 1, 0, 1, 5);
  grid = makeGroup(m_ctl.logoGroup, m_ctl.logoPath, m_ctl.logoLoad, m_ctl.logoStart, m_progLogo);
  m_ctl.logoNoLabel = new QLabel(m_ctl.logoGroup);
  m_cbLogoNo = new QComboBox(m_ctl.logoGroup);
  m_cbLogoNo->addItems({QStringLiteral("1"), QStringLiteral("2")});
  grid->addWidget(m_ctl.logoNoLabel, 1, 0);
  grid->addWidget(m_cbLogoNo, 1, 1);
  grid->addWidget(m_progLogo, 1, 2, 1, 3);
  layout->addStretch(1);
  // The logo path only ever shows what the preview produced; typing cannot load a logo.
  m_ctl.logoPath->setReadOnly(true);

  connect(m_ctl.langLoad, &QPushButton::clicked, this, &CDlgPageUpdate::OnLoadLang);
  connect(m_ctl.langStart, &QPushButton::clicked, this, &CDlgPageUpdate::OnStartLang);
  connect(m_ctl.firmwareLoad, &QPushButton::clicked, this, &CDlgPageUpdate::OnLoadFirmware);
  connect(m_ctl.firmwareStart, &QPushButton::clicked, this, &CDlgPageUpdate::OnStartFirmware);
  connect(m_ctl.logoLoad, &QPushButton::clicked, this, &CDlgPageUpdate::OnLoadLogo);
  connect(m_ctl.logoStart, &QPushButton::clicked, this, &CDlgPageUpdate::OnStartLogo);
  connect(m_ctl.langPath, &QLineEdit::textChanged, this, &CDlgPageUpdate::UpdateButtons);
  connect(m_ctl.firmwarePath, &QLineEdit::textChanged, this, &CDlgPageUpdate::UpdateButtons);

  m_progLang->SetPos(0);
  m_progFirmware->SetPos(0);
  m_progLogo->SetPos(0);
  m_cbLogoNo->setCurrentIndex(0);
  UpdateButtons();
  return true;
}

void CDlgPageUpdate::RefreshLanguage() {
  if (!m_bInitDone) return;
  m_ctl.langGroup->setTitle(QStringLiteral("Language Upgrade"));
  m_ctl.langLoad->setText(QStringLiteral("Loading pack"));
  m_ctl.langStart->setText(QStringLiteral("Upgrade"));
  m_ctl.firmwareGroup->setTitle(QStringLiteral("Firmware Upgrade"));
  m_ctl.firmwareLoad->setText(QStringLiteral("Loading pack"));
  m_ctl.firmwareStart->setText(QStringLiteral("Upgrade"));
  m_ctl.logoGroup->setTitle(QStringLiteral("Download NV LOGO"));
  m_ctl.logoLoad->setText(QStringLiteral("Loading Logo file"));
  m_ctl.logoStart->setText(QStringLiteral("Download"));
  m_ctl.logoNoLabel->setText(QStringLiteral("Logo No:"));
}

void CDlgPageUpdate::OnMainMessage(int message, std::uint32_t) {
  // Our own jobs report through their done callback; a stray message while one of them
  // still runs must not unlock the buttons under it.
  if (message == WM_DOWNLOAD_DONE && m_running && !IsDownloadRunning(ActiveLink())) OnDownloadDone();
}

QString CDlgPageUpdate::ChooseFile(const FileDialogRequest& request) {
  return m_chooser ? m_chooser(this, request) : QString();
}

void CDlgPageUpdate::ResetBar(CTextProgressCtrl* bar, int blocks) {
  bar->SetPos(0);
  bar->SetRange(0, blocks);
  bar->SetPos(0);
}

void CDlgPageUpdate::UpdateButtons() {
  if (!m_ctl.langStart) return;
  // Our own job, or anyone's claim on the link: nothing more may start.
  const bool idle = !m_running && !LinkBusy();
  m_ctl.langStart->setEnabled(idle && !m_ctl.langPath->text().isEmpty());
  m_ctl.firmwareStart->setEnabled(idle && !m_ctl.firmwarePath->text().isEmpty());
  m_ctl.logoStart->setEnabled(idle);
  // A group's buffer must not be replaced while its job still reads it.
  m_ctl.langLoad->setEnabled(m_running != DownloadKind::LangPack);
  m_ctl.firmwareLoad->setEnabled(m_running != DownloadKind::Firmware);
  m_ctl.logoLoad->setEnabled(m_running != DownloadKind::Logo);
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
  ImageBytes data;
  const std::string problem = ReadPackFile(path, data);
  if (!problem.empty()) {
    Ui().ShowMessage(problem);
    return {};
  }
  // Only a file read whole replaces the group's previous one.
  *group.data = std::move(data);
  *group.length = (*group.data)->size();
  *group.blocks = ExpectedBlockCount(*group.length);
  ResetBar(group.bar, *group.blocks);
  group.path->setText(path);
  UpdateButtons();
  return path;
}

void CDlgPageUpdate::OnLoadLang() {
  const QString path =
      LoadPack(kLangRequest,
               {&m_pLangData, &m_nLangLen, &m_nLangBlocks, m_progLang, m_ctl.langPath, LangFileNameProblem});
  if (!path.isEmpty()) m_strLangFileName = QFile::encodeName(QFileInfo(path).fileName()).toStdString();
}

void CDlgPageUpdate::OnLoadFirmware() {
  LoadPack(kFirmwareRequest,
           {&m_pFirmwareData, &m_nFirmwareLen, &m_nFirmwareBlocks, m_progFirmware, m_ctl.firmwarePath, nullptr});
}

void CDlgPageUpdate::OnLoadLogo() {
  const QString path = ChooseFile(kLogoRequest);
  if (path.isEmpty()) return;
  // No width is chosen here: a BMP keeps to the printer's widths, other pictures are scaled.
  const std::string problem = CheckLogoPicture(QFile::encodeName(path).toStdString(), false);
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
  m_ctl.logoPath->setText(path);
  m_nLogoBlocks = ExpectedBlockCount(static_cast<std::uint64_t>(m_nLogoLen));
  ResetBar(m_progLogo, m_nLogoBlocks);
}

void CDlgPageUpdate::OnStartLang() { Start(DownloadKind::LangPack, m_pLangData, m_nLangBlocks, m_progLang); }

void CDlgPageUpdate::OnStartFirmware() {
  if (!m_pFirmwareData) {
    Ui().ShowMessage(kSelectFileText);
    return;
  }
  // Printers in upgrade mode listen at this rate, whatever they were set to before.
  ActiveLink().SetBaud(115200);
  Start(DownloadKind::Firmware, m_pFirmwareData, m_nFirmwareBlocks, m_progFirmware);
}

void CDlgPageUpdate::OnStartLogo() { Start(DownloadKind::Logo, m_pLogoData, m_nLogoBlocks, m_progLogo); }

QWidget* CDlgPageUpdate::TabSheet() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (qobject_cast<QTabWidget*>(w)) return w;
  return parentWidget();
}

void CDlgPageUpdate::Start(DownloadKind kind, const ImageBytes& image, int blocks, CTextProgressCtrl* bar) {
  // A path typed by hand loads nothing: there has to be an image behind the button.
  if (!image) {
    Ui().ShowMessage(kSelectFileText);
    return;
  }
  if (m_running) return;  // a click queued before the buttons were disabled

  DownloadJob job;
  job.link = &ActiveLink();
  job.image = image;
  job.expectedBlocks = blocks;
  job.progress = bar->WorkerHandle();
  job.langFileName = m_strLangFileName;
  job.logoIndex = m_cbLogoNo->currentIndex();
  job.onDone = [relay = m_relay, this](const DownloadOutcome&) { relay->Post([this] { OnDownloadDone(); }); };

  // A repeated send starts from an empty bar, not from the last run's end.
  bar->SetPos(0);
  m_running = kind;
  UpdateButtons();
  if (!StartDownload(kind, std::move(job))) {
    m_running.reset();
    UpdateButtons();
    return;
  }
  // Nothing on any page may touch the link or the loaded images while a pack goes out.
  if (kind == DownloadKind::LangPack) {
    m_disabledSheet = TabSheet();
    if (m_disabledSheet) m_disabledSheet->setEnabled(false);
  }
}

void CDlgPageUpdate::OnDownloadDone() {
  m_running.reset();
  if (m_disabledSheet) m_disabledSheet->setEnabled(true);
  m_disabledSheet = nullptr;
  UpdateButtons();
}

}  // namespace quillon
