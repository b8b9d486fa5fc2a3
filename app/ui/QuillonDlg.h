#pragma once
// The program's main window: the choice of link, connect and disconnect, and the tab sheet
// with the four working pages. It never talks to the printer itself; the desktop's link
// reports the link state back through the main-window messages.
#include <QMainWindow>
#include <string>

#include "app/DesktopLink.h"
#include "app/ui/QtUserInterface.h"
#include "app/ui/ToolPages.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace quillon {

class CComPortCombo;
class CDiagnosticLogWindow;
class CElidedLinkLabel;
class CLogoButton;
class QtLogBox;

struct MainWindowOptions {
  // Read instead of the default configuration file when set (--config).
  std::string configFile;
  // Builds the tab pages; the program's own pages when empty.
  ToolPageFactory makePages;
};

class CQuillonDlg : public QMainWindow, public MainMessageHandler {
  Q_OBJECT

 public:
  // The window receives the main-window messages of the given seam while it lives, and shows
  // and drives `link`, which outlives it.
  CQuillonDlg(QtUserInterface& ui, DesktopLink& link, MainWindowOptions options = {}, QWidget* parent = nullptr);
  ~CQuillonDlg() override;

  void OnMainMessage(int message, std::uint32_t wParam) override;

  // Sets the tab titles and the captions the "English" button refreshes.
  void ApplyLanguage();

  // Refills the serial list and selects the port at this path (demo mode).
  void SelectSerialPort(const std::string& path);
  // The menu where program-wide entries go (diagnostic log, demo printer).
  QMenu* ToolsMenu() const { return toolsMenu_; }
  void ShowDiagnosticLog();

  struct Controls {
    CLogoButton* logo;
    CElidedLinkLabel* homePage;
    QPushButton* english;
    QGroupBox* linkGroup;
    QRadioButton* bt;
    QRadioButton* comm;
    QRadioButton* usb;
    QGroupBox* portGroup;
    QLabel* comLabel;
    CComPortCombo* comList;
    QLabel* baudLabel;
    QComboBox* baudList;
    QLabel* vidLabel;
    QLineEdit* vidBox;
    QLabel* pidLabel;
    QLineEdit* pidBox;
    QPushButton* connect;
    QPushButton* disconnect;
    QPushButton* refresh;
    QTabWidget* sheet;
    QtLogBox* logBox;
  };
  const Controls& Ctl() const { return ctl_; }
  const ToolPages& Pages() const { return pages_; }
  DesktopLink& ChosenLink() const { return link_; }

  // How long closing the window waits for a running download to stop once it has been
  // cancelled. The sender looks at the cancel request before every read and every block;
  // the longest step between two looks is one block written at the slowest rate (1029 bytes
  // at 1200 baud, about 8.6 s) and its reply read (up to 2 s on a serial link), and a
  // Bluetooth read gives up after its 5 s socket time-out. Twelve seconds covers each.
  static constexpr int kDownloadStopWaitMs = 12000;

 signals:
  // A job has claimed the link (true) or given it back (false).
  void linkBusyChanged(bool busy);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void LoadConfiguration(const std::string& configFile);
  void SetUpHomePage();
  void FitOnScreen();
  // Once the window manager has framed the window: frame and all within the screen. True
  // when the frame is known (and now fits).
  bool KeepFrameOnScreen();
  void WatchDeviceChanges();

  void SelectLink(int kind);
  void OnConnect();
  void OnDisconnect();
  void OnRefresh();
  void OnEnglish();
  void OnComDropDown();
  void OnComSelected(int index);
  void OnAbout();

  void ApplyPortState(int message);
  // After a job gave the link back: a port the job lost shows as closed.
  void ShowLinkLoss();
  void RefillSerialList(bool sayWhenNone);
  // A failed opening: the summary, the reason and what to do, shown and traced.
  void ReportOpenFailure(const char* summary);
  // Greys out everything that would use the link while a job owns it.
  void ApplyLinkClaim();
  // Cancels a running download and waits for its worker, bounded, while serving what it
  // asks of this thread. Returns whether no worker is left.
  bool StopRunningDownload();
  void OnBaudChanged(std::uint32_t baud);
  void SetTabTitles(bool english);
  void SetCaptions();

  QtUserInterface& ui_;
  DesktopLink& link_;
  Controls ctl_{};
  ToolPages pages_;
  QString homePageUrl_;
  QMenu* toolsMenu_ = nullptr;
  CDiagnosticLogWindow* logWindow_ = nullptr;
  QObject* deviceNotifier_ = nullptr;
  QTimer* frameWatch_ = nullptr;
  bool linkBusy_ = false;
  // Holds the link choice, the port settings and the connection buttons.
  QWidget* connectionArea_ = nullptr;
};

// The main window while it lives; null before and after.
extern CQuillonDlg* g_pMainDlg;

}  // namespace quillon
