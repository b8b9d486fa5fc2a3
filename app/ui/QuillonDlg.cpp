#include "app/ui/QuillonDlg.h"
#include "app/ui/QuitSignals.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <iostream>

#include "app/ui/AboutDlg.h"
#include "app/ui/AppTexts.h"
#include "app/ui/ComPortCombo.h"
#include "app/ui/DeviceEventNotifier.h"
#include "app/ui/DiagnosticLogWindow.h"
#include "app/ui/ElidedLinkLabel.h"
#include "app/ui/LogoButton.h"
#include "app/ui/QuitSignals.h"
#include "app/ui/UiResources.h"
#include "base/AppConfig.h"
#include "base/FileNames.h"
#include "base/LogLine.h"
#include "base/ui/QtLogBox.h"
#include "download/DownloadJob.h"
#include "download/ui/DlgPageUpdate.h"
#include "ports/LinkOpenFailure.h"
#include "ports/PortTexts.h"
#include "ports/bluetooth/BthPort.h"
#include "ports/hid/DeviceChange.h"
#include "ports/hid/HidHotplugMonitor.h"
#include "ports/hid/UsbPort.h"
#include "ports/serial/ComPortList.h"
#include "ports/serial/SerialPort.h"
#include "protocol/Commands.h"

namespace quillon {

CQuillonDlg* g_pMainDlg = nullptr;

namespace {

// A page taller or wider than the room the window has scrolls, instead of pushing the window
// past the screen, and a page built on its first visit cannot grow the window.
QWidget* Scrolling(QWidget* page) {
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setWidget(page);
  // The page's own background shows through, as it did on the tab.
  area->viewport()->setAutoFillBackground(false);
  page->setAutoFillBackground(false);
  return area;
}

constexpr const char* kWindowTitle = "Mini-Printer Tool (V2015.03.12)";

// Link work stays on the UI thread, where the Bluetooth backend's D-Bus objects live; its
// waits run nested event loops and message boxes are modal, so the window keeps painting.
// It takes no input meanwhile, so that a second click cannot start a connect inside the first.
class LinkBusyScope {
 public:
  LinkBusyScope(QWidget* area, bool& busy) : area_(area), busy_(busy) {
    busy_ = true;
    area_->setEnabled(false);
  }
  ~LinkBusyScope() {
    area_->setEnabled(true);
    busy_ = false;
  }
  LinkBusyScope(const LinkBusyScope&) = delete;
  LinkBusyScope& operator=(const LinkBusyScope&) = delete;

 private:
  QWidget* area_;
  bool& busy_;
};

}  // namespace

CQuillonDlg::CQuillonDlg(QtUserInterface& ui, DesktopLink& link, MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), ui_(ui), link_(link) {
  BuildControls();
  BuildMenus();
  setWindowIcon(AppIcon());

  g_pMainDlg = this;
  g_pLogBox = ctl_.logBox;
  ui_.SetMainWindow(this, this);
  WatchDeviceChanges();

  LoadConfiguration(options.configFile);
  setWindowTitle(QString::fromLatin1(kWindowTitle));

  pages_ = options.makePages ? options.makePages(ctl_.sheet, link_) : CreateToolPages(ctl_.sheet, link_);
  for (CToolPage* page : pages_.InTabOrder()) ctl_.sheet->addTab(Scrolling(page), QString());
  ctl_.sheet->setCurrentIndex(0);
  SetTabTitles(false);
  SetCaptions();

  ctl_.logo->LoadPicture(QString::fromStdString(Utf8FromPath(g_appConfig.logoBitmapPath)));
  SetUpHomePage();

  for (const std::string_view rate : cmd::kBaudTexts)
    ctl_.baudList->addItem(QString::fromLatin1(rate.data(), static_cast<qsizetype>(rate.size())));
  ctl_.baudList->setCurrentIndex(cmd::kFactoryBaudIndex);
  link_.SetBaud(cmd::kBaudRates[cmd::kFactoryBaudIndex]);

  SelectLink(PORT_COMM);
  ctl_.logo->show();
  ctl_.pidBox->setText(QString::fromStdString(g_appConfig.szPidText));
  ctl_.vidBox->setText(QString::fromStdString(g_appConfig.szVidText));

  // A worker gives the link back on its own thread; the window follows on its own.
  link_.Ownership().SetObserver([this] {
    if (QThread::currentThread() == thread()) ApplyLinkClaim();
    else
      QMetaObject::invokeMethod(
          this, [this] { ApplyLinkClaim(); }, Qt::QueuedConnection);
  });
  ApplyLinkClaim();
  FitOnScreen();
}

CQuillonDlg::~CQuillonDlg() {
  link_.Ownership().SetObserver(nullptr);
  // The pages, their bars and the log boxes go with this window; a job still running may be
  // using them and the link, so it is stopped first (closing normally has done so already).
  const bool jobEnded = StopRunningDownload();
  // Detach first: closing the Bluetooth link reports back to a window that is going away.
  ui_.DetachMainWindow(this);
  if (g_pMainDlg == this) HidHotplugMonitor::Instance().SetStartedHandler(nullptr);
  // Waits for any append a straggling worker has under way.
  if (g_pLogBox == ctl_.logBox) g_pLogBox = nullptr;
  if (g_pMainDlg == this) g_pMainDlg = nullptr;
  // A worker that outlived the wait still owns its socket; the process's end closes it.
  if (CBTHPort* bt = link_.BluetoothPort(); bt && jobEnded) bt->Close();
}

void CQuillonDlg::closeEvent(QCloseEvent* event) {
  // Closing gives up a running download: a firmware or a pack cut short is worth a question,
  // unless a signal asked for the end (nobody may be there to answer: the session is ending).
  auto* upgrade = dynamic_cast<CDlgPageUpdate*>(pages_.update);
  if (upgrade && !QuitSignals::Arrived() && !WaitForDownloadsToEnd(0) && !upgrade->ConfirmAbandon(true)) {
    event->ignore();
    return;
  }
  // The window stays up, with the wait cursor, until the transfer has stopped.
  StopRunningDownload();
  QMainWindow::closeEvent(event);
}

bool CQuillonDlg::StopRunningDownload() {
  if (WaitForDownloadsToEnd(0)) return true;
  RequestCancel(link_);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QElapsedTimer waited;
  waited.start();
  bool ended = false;
  // The worker may be waiting for this thread (a message it sends, a message box): keep
  // serving it, but take no input meanwhile.
  while (!(ended = WaitForDownloadsToEnd(10)) && waited.elapsed() < kDownloadStopWaitMs)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QApplication::restoreOverrideCursor();
  if (!ended) AppendLogLine("The download did not stop in time; the window closes without waiting for it.");
  return ended;
}

void CQuillonDlg::BuildControls() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  Controls& c = ctl_;

  c.logo = new CLogoButton(central);
  c.logo->hide();
  c.homePage = new CElidedLinkLabel(central);
  c.homePage->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  c.english = new QPushButton(central);
  c.english->setText(QStringLiteral("English"));

  c.linkGroup = new QGroupBox(central);
  c.bt = new QRadioButton(QStringLiteral("BT"), c.linkGroup);
  c.comm = new QRadioButton(QStringLiteral("COMM"), c.linkGroup);
  c.usb = new QRadioButton(QStringLiteral("USB"), c.linkGroup);
  auto* linkButtons = new QButtonGroup(this);
  linkButtons->addButton(c.bt, PORT_BT);
  linkButtons->addButton(c.comm, PORT_COMM);
  linkButtons->addButton(c.usb, PORT_USB);
  auto* linkLayout = new QVBoxLayout(c.linkGroup);
  linkLayout->addWidget(c.bt);
  linkLayout->addWidget(c.comm);
  linkLayout->addWidget(c.usb);

  c.portGroup = new QGroupBox(central);
  c.comLabel = new QLabel(QStringLiteral("COM Port"), c.portGroup);
  c.comList = new CComPortCombo(c.portGroup);
  c.comList->setMinimumContentsLength(26);
  c.comList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  c.baudLabel = new QLabel(c.portGroup);
  c.baudList = new QComboBox(c.portGroup);
  c.vidLabel = new QLabel(QStringLiteral("Vendor ID (hex)"), c.portGroup);
  c.vidBox = new QLineEdit(c.portGroup);
  c.pidLabel = new QLabel(QStringLiteral("Product ID (hex)"), c.portGroup);
  c.pidBox = new QLineEdit(c.portGroup);
  // The IDs come from the configuration file: shown on the window's own background, like
  // text that cannot be edited, but still selectable to copy.
  for (QLineEdit* box : {c.vidBox, c.pidBox}) {
    box->setReadOnly(true);
    QPalette look = box->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
      look.setColor(group, QPalette::Base, look.color(group, QPalette::Window));
    box->setPalette(look);
  }
  // Each serial control shares its place with a USB one; the link decides which is shown.
  auto* portLayout = new QGridLayout(c.portGroup);
  portLayout->addWidget(c.comLabel, 0, 0);
  portLayout->addWidget(c.vidLabel, 0, 0);
  portLayout->addWidget(c.comList, 0, 1);
  portLayout->addWidget(c.vidBox, 0, 1);
  portLayout->addWidget(c.baudLabel, 1, 0);
  portLayout->addWidget(c.pidLabel, 1, 0);
  portLayout->addWidget(c.baudList, 1, 1);
  portLayout->addWidget(c.pidBox, 1, 1);
  portLayout->setColumnStretch(1, 1);
  c.portGroup->setMinimumHeight(c.linkGroup->sizeHint().height());

  c.connect = new QPushButton(central);
  c.disconnect = new QPushButton(central);
  c.refresh = new QPushButton(central);
  c.disconnect->setEnabled(false);
  auto* buttonColumn = new QVBoxLayout;
  buttonColumn->addWidget(c.connect);
  buttonColumn->addWidget(c.disconnect);
  buttonColumn->addWidget(c.refresh);
  buttonColumn->addStretch(1);

  c.sheet = new QTabWidget(central);
  // The diagnostic log is never part of the window; the Tools menu shows a copy of it.
  c.logBox = new QtLogBox(central);
  c.logBox->hide();

  auto* top = new QHBoxLayout;
  top->addWidget(c.logo);
  top->addSpacing(12);
  // The link takes the free room and elides within it.
  top->addWidget(c.homePage, 1);
  top->addWidget(c.english);
  connectionArea_ = new QWidget(central);
  auto* middle = new QHBoxLayout(connectionArea_);
  middle->setContentsMargins(0, 0, 0, 0);
  middle->addWidget(c.linkGroup);
  middle->addWidget(c.portGroup, 1);
  middle->addLayout(buttonColumn);
  auto* layout = new QVBoxLayout(central);
  layout->addLayout(top);
  layout->addWidget(connectionArea_);
  layout->addWidget(c.sheet, 1);

  connect(c.bt, &QRadioButton::clicked, this, [this] { SelectLink(PORT_BT); });
  connect(c.comm, &QRadioButton::clicked, this, [this] { SelectLink(PORT_COMM); });
  connect(c.usb, &QRadioButton::clicked, this, [this] { SelectLink(PORT_USB); });
  connect(c.connect, &QPushButton::clicked, this, &CQuillonDlg::OnConnect);
  connect(c.disconnect, &QPushButton::clicked, this, &CQuillonDlg::OnDisconnect);
  connect(c.refresh, &QPushButton::clicked, this, &CQuillonDlg::OnRefresh);
  connect(c.english, &QPushButton::clicked, this, &CQuillonDlg::OnEnglish);
  connect(c.comList, &CComPortCombo::aboutToShowPopup, this, &CQuillonDlg::OnComDropDown);
  connect(c.comList, &QComboBox::activated, this, &CQuillonDlg::OnComSelected);
  connect(c.homePage, &QLabel::linkActivated, this, [this] { QDesktopServices::openUrl(QUrl(homePageUrl_)); });

  resize(720, 600);
}

void CQuillonDlg::FitOnScreen() {
  // Whatever the configuration holds, the window starts within the screen it opens on.
  const QScreen* where = screen();
  if (!where) return;
  const QSize room = where->availableGeometry().size();
  resize(std::min(width(), room.width()), std::min(height(), room.height()));
}

void CQuillonDlg::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (frameWatch_) return;
  // The window manager adds its frame after the window is shown, and only then does the
  // title bar push the bottom off a small screen. Looked at for a moment after the first
  // show only: a window the user moves off the screen later stays where it was put.
  frameWatch_ = new QTimer(this);
  frameWatch_->setInterval(50);
  connect(frameWatch_, &QTimer::timeout, this, [this, left = 40]() mutable {
    if (--left <= 0 || KeepFrameOnScreen()) frameWatch_->stop();
  });
  frameWatch_->start();
}

bool CQuillonDlg::KeepFrameOnScreen() {
  const QScreen* where = screen();
  const QRect frame = frameGeometry();
  if (!where || frame == geometry()) return false;  // not framed yet
  const QRect room = where->availableGeometry();
  if (room.contains(frame)) return true;
  const QSize border = frame.size() - size();
  resize(size().boundedTo(room.size() - border));
  const QRect fitted = frameGeometry();
  move(std::clamp(fitted.x(), room.left(), std::max(room.left(), room.right() + 1 - fitted.width())),
       std::clamp(fitted.y(), room.top(), std::max(room.top(), room.bottom() + 1 - fitted.height())));
  return true;
}

void CQuillonDlg::BuildMenus() {
  toolsMenu_ = menuBar()->addMenu(QStringLiteral("&Tools"));
  QAction* log = toolsMenu_->addAction(QStringLiteral("Diagnostic &Log..."));
  log->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+L")));
  connect(log, &QAction::triggered, this, &CQuillonDlg::ShowDiagnosticLog);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  QAction* about = help->addAction(QStringLiteral("关于 Quillon(&A)..."));
  connect(about, &QAction::triggered, this, &CQuillonDlg::OnAbout);
}

void CQuillonDlg::LoadConfiguration(const std::string& configFile) {
  std::string error;
  if (configFile.empty()) {
    LoadAppConfig();
  } else if (!LoadAppConfigFile(configFile, &error)) {
    const std::string text = "Cannot read " + configFile + ": " + error + "; using the defaults.";
    std::cerr << text << std::endl;
    AppendLogLine(text);
  }
  // The USB IDs, the printer's name and PIN travel with the links from here on.
  link_.UseSettings(ConfiguredLinkSettings(g_appConfig));
}

void CQuillonDlg::SetUpHomePage() {
  const QString url = QString::fromStdString(g_appConfig.szHomePage);
  if (url.size() < 2) {
    ctl_.homePage->ClearLink();
    ctl_.homePage->setEnabled(false);
    return;
  }
  homePageUrl_ = url;
  // The link opens homePageUrl_ itself; the label only shows it, as text.
  ctl_.homePage->SetLink(url, QStringLiteral("home page"));
}

void CQuillonDlg::SetTabTitles(bool english) {
  const QString titles[] = {english ? QStringLiteral(" Set Parameters ") : QStringLiteral(" Set parameters "),
                            QStringLiteral(" Upgrade "), QStringLiteral(" Testing "), QStringLiteral(" Help ")};
  for (int i = 0; i < 4 && i < ctl_.sheet->count(); ++i) ctl_.sheet->setTabText(i, titles[i]);
}

void CQuillonDlg::SetCaptions() {
  ctl_.linkGroup->setTitle(QStringLiteral("Select Port Type"));
  ctl_.portGroup->setTitle(QStringLiteral("Set Port"));
  ctl_.baudLabel->setText(QStringLiteral("Baudrate"));
  // The specified captions, with a key each for the keyboard.
  ctl_.connect->setText(QStringLiteral("&Open"));
  ctl_.disconnect->setText(QStringLiteral("&Close"));
  ctl_.refresh->setText(QStringLiteral("&Refresh Devices"));
}

void CQuillonDlg::ApplyLanguage() {
  SetTabTitles(true);
  SetCaptions();
}

void CQuillonDlg::OnEnglish() {
  ApplyLanguage();
  update();
  for (CToolPage* page : pages_.InTabOrder()) page->RefreshLanguage();
  update();
}

void CQuillonDlg::SelectLink(int kind) {
  Controls& c = ctl_;
  // Refused while a job owns the link: the buttons show the link still in use.
  if (!link_.Select(kind)) kind = link_.Kind();
  c.bt->setChecked(kind == PORT_BT);
  c.comm->setChecked(kind == PORT_COMM);
  c.usb->setChecked(kind == PORT_USB);
  const bool serial = kind == PORT_COMM;
  const bool usb = kind == PORT_USB;
  c.comLabel->setVisible(serial);
  c.comList->setVisible(serial);
  c.baudLabel->setVisible(serial);
  c.baudList->setVisible(serial);
  c.vidLabel->setVisible(usb);
  c.vidBox->setVisible(usb);
  c.pidLabel->setVisible(usb);
  c.pidBox->setVisible(usb);
  c.refresh->setVisible(kind == PORT_BT);
}

void CQuillonDlg::OnConnect() {
  if (linkBusy_) return;
  Controls& c = ctl_;
  switch (link_.Kind()) {
    case PORT_COMM: {
      const int index = c.comList->currentIndex();
      if (index < 0) {
        ui_.ShowMessage("Please Select COM Port!");
        return;
      }
      // Each item carries the path it shows, so a selection always names a port.
      link_.SetSerialPath(c.comList->itemData(index).toString().toStdString());
      const int baudIndex = c.baudList->currentIndex();
      if (baudIndex < 0) {
        ui_.ShowMessage("Please Select Baudrate!");
        return;
      }
      link_.SetBaud(c.baudList->itemText(baudIndex).toUInt());
      bool open;
      {
        LinkBusyScope busy(centralWidget(), linkBusy_);
        open = link_.Open();
      }
      if (open) {
        c.connect->setEnabled(false);
        c.comList->setEnabled(false);
        c.baudList->setEnabled(false);
        c.disconnect->setEnabled(true);
        ui_.ShowMessage("Open Serial Port OK!");
      } else {
        c.connect->setEnabled(true);
        c.disconnect->setEnabled(false);
        ReportOpenFailure(texts::kSerialOpenFailed);
      }
      return;
    }
    case PORT_USB:
    case PORT_BT: {
      const bool usb = link_.Kind() == PORT_USB;
      bool open;
      {
        LinkBusyScope busy(centralWidget(), linkBusy_);
        open = link_.Open();
      }
      c.connect->setEnabled(!open);
      c.disconnect->setEnabled(open);
      if (open) ui_.ShowMessage(usb ? "Open USB Port OK!" : "Connect to bluetooth device ok!");
      else ReportOpenFailure(usb ? texts::kUsbOpenFailed : texts::kBluetoothOpenFailed);
      return;
    }
    default: return;
  }
}

void CQuillonDlg::ReportOpenFailure(const char* summary) {
  // The same reason and next step as the command line gives, and a trace of it.
  std::string text = LinkOpenFailure(link_);
  if (text.empty()) text = summary;
  AppendLogLine(text);
  ui_.ShowMessage(text);
}

void CQuillonDlg::OnDisconnect() {
  if (linkBusy_) return;
  bool closed;
  {
    LinkBusyScope busy(centralWidget(), linkBusy_);
    closed = link_.Close();
  }
  if (closed) {
    ctl_.connect->setEnabled(true);
    ctl_.comList->setEnabled(true);
    ctl_.baudList->setEnabled(true);
    ctl_.disconnect->setEnabled(false);
  }
}

void CQuillonDlg::OnRefresh() {
  CBTHPort* bt = link_.BluetoothPort();
  if (linkBusy_ || !bt) return;
  // The search replaces the printer a job may be talking to.
  if (!link_.Ownership().CheckUsable()) return;
  ctl_.connect->setEnabled(false);
  {
    LinkBusyScope busy(centralWidget(), linkBusy_);
    bt->RefreshDevices();
  }
  ctl_.connect->setEnabled(true);
}

void CQuillonDlg::OnComDropDown() { RefillSerialList(true); }

void CQuillonDlg::RefillSerialList(bool sayWhenNone) {
  const std::string chosen = link_.SerialPath();
  std::vector<ComPortInfo> ports;
  if (!EnumerateComPorts(ports)) {
    if (sayWhenNone) {
      ui_.ShowMessage("Can not find any serialport devices!");
    } else {
      ctl_.comList->clear();
    }
    return;
  }
  CComPortCombo* list = ctl_.comList;
  list->clear();
  int selected = -1;
  for (const ComPortInfo& port : ports) {
    const QString path = QString::fromStdString(port.path);
    QString text = path;
    if (!port.description.empty()) text += QStringLiteral("  -  ") + QString::fromStdString(port.description);
    list->addItem(text, path);
    if (selected < 0 && port.path == chosen) selected = list->count() - 1;
  }
  list->setCurrentIndex(selected);
}

void CQuillonDlg::OnComSelected(int index) {
  const std::string path = ctl_.comList->itemData(index).toString().toStdString();
  if (!path.empty()) link_.SetSerialPath(path);
}

void CQuillonDlg::SelectSerialPort(const std::string& path) {
  link_.SetSerialPath(path);
  OnComDropDown();
}

void CQuillonDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CQuillonDlg::ShowDiagnosticLog() {
  if (!logWindow_) logWindow_ = new CDiagnosticLogWindow(ctl_.logBox, this);
  logWindow_->show();
  logWindow_->raise();
  logWindow_->activateWindow();
}

void CQuillonDlg::WatchDeviceChanges() {
  // The USB link starts the hot-plug monitor when it first finds the printer, possibly on a
  // download worker; the notifier has to live on the UI thread.
  QPointer<CQuillonDlg> self(this);
  DesktopLink* link = &link_;
  HidHotplugMonitor::Instance().SetStartedHandler([self, link](int fd) {
    QMetaObject::invokeMethod(
        qApp,
        [self, fd, link] {
          if (!self || self->deviceNotifier_) return;
          self->deviceNotifier_ =
              WatchDeviceEvents(fd, self, [link] { HandlePendingDeviceEvents(link->WatchedUsbPort()); });
        },
        Qt::QueuedConnection);
  });
}

void CQuillonDlg::OnMainMessage(int message, std::uint32_t wParam) {
  switch (message) {
    case WM_PORT_OPENED:
    case WM_PORT_CLOSED:
    case WM_PORT_ERROR: ApplyPortState(message); return;
    case WM_BAUD_CHANGED: OnBaudChanged(wParam); return;
    default:
      for (CToolPage* page : pages_.InTabOrder()) page->OnMainMessage(message, wParam);
      return;
  }
}

void CQuillonDlg::ApplyPortState(int message) {
  // Set from the message alone, so the second close that a Bluetooth link reports changes nothing.
  const bool open = message == WM_PORT_OPENED;
  ctl_.connect->setEnabled(!open);
  ctl_.comList->setEnabled(!open);
  ctl_.baudList->setEnabled(!open);
  ctl_.disconnect->setEnabled(open);
  if (link_.Kind() == PORT_BT && message != WM_PORT_ERROR) ctl_.refresh->setEnabled(!open);
}

void CQuillonDlg::ApplyLinkClaim() {
  const bool busy = link_.Ownership().Claimed();
  // The controls inside keep their own state (the port state table) and show it again
  // once the area is enabled.
  connectionArea_->setEnabled(!busy);
  // Only once the area is enabled again do its controls tell their own state.
  if (!busy) ShowLinkLoss();
  for (CToolPage* page : pages_.InTabOrder())
    if (page) page->SetLinkBusy(busy);
  emit linkBusyChanged(busy);
}

void CQuillonDlg::ShowLinkLoss() {
  // A job that lost its link closed the port without the closing messages: the controls
  // would still offer Close on a port that is gone.
  if (!ctl_.disconnect->isEnabled()) return;
  const CVirtualPort* port = link_.Port();
  if (port && port->IsOpen()) return;
  ApplyPortState(WM_PORT_CLOSED);
  AppendLogLine(texts::kLinkLostLogLine);
  // A port that went with the link (an adapter pulled out) is no longer offered.
  if (link_.Kind() == PORT_COMM) RefillSerialList(false);
}

void CQuillonDlg::OnBaudChanged(std::uint32_t baud) {
  for (int i = 0; i < ctl_.baudList->count(); ++i) {
    if (ctl_.baudList->itemText(i).toUInt() == baud) {
      ctl_.baudList->setCurrentIndex(i);
      return;
    }
  }
}

}  // namespace quillon
