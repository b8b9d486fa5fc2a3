#pragma once
// The program's main window: the choice of link, connect and disconnect, and the tab sheet
// with the four working pages. It never talks to the printer itself; the port registry
// reports the link state back through the main-window messages.
#include <QMainWindow>
#include <string>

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
class QSocketNotifier;
class QTabWidget;

namespace quillon {

class CComPortCombo;
class CDiagnosticLogWindow;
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
  // The window receives the main-window messages of the given seam while it lives.
  explicit CQuillonDlg(QtUserInterface& ui, MainWindowOptions options = {}, QWidget* parent = nullptr);
  ~CQuillonDlg() override;

  void OnMainMessage(int message, std::uint32_t wParam) override;

  // Sets the tab titles and the captions the "English" button refreshes.
  void ApplyLanguage();

  // Refills the serial list and selects the port at this path (demo mode).
  void SelectSerialPort(const std::string& path);
  // The menu where program-wide entries go (diagnostic log, demo printer).
  QMenu* ToolsMenu() const { return m_toolsMenu; }
  void ShowDiagnosticLog();

  struct Controls {
    CLogoButton* logo;
    QLabel* homePage;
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
  const Controls& Ctl() const { return m_ctl; }
  const ToolPages& Pages() const { return m_pages; }

 private:
  void BuildControls();
  void BuildMenus();
  void LoadConfiguration(const std::string& configFile);
  void SetUpHomePage();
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
  void OnBaudChanged(std::uint32_t baud);
  void SetTabTitles(bool english);
  void SetCaptions();

  QtUserInterface& m_ui;
  Controls m_ctl{};
  ToolPages m_pages;
  QString m_homePageUrl;
  QMenu* m_toolsMenu = nullptr;
  CDiagnosticLogWindow* m_logWindow = nullptr;
  QSocketNotifier* m_deviceNotifier = nullptr;
  bool m_linkBusy = false;
};

// The main window while it lives; null before and after.
extern CQuillonDlg* g_pMainDlg;

}  // namespace quillon
