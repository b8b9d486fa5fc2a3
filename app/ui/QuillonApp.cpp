#include "app/ui/QuillonApp.h"

#include <QCommandLineParser>
#include <QTabWidget>
#include <QTimer>
#include <iostream>

#include "app/ui/DemoPrinter.h"
#include "app/ui/QtUserInterface.h"
#include "app/ui/QuillonDlg.h"
#include "app/ui/TestDriver.h"
#include "app/ui/UiResources.h"
#include "base/UserInterface.h"

namespace quillon {

CQuillonApp::CQuillonApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("quillon"));
  // No display name: the window system would append it to every window title, and the
  // titles are given exactly.
  setApplicationVersion(QStringLiteral("1.0"));
  setDesktopFileName(QStringLiteral("quillon"));
  InitUiResources();
}

bool CQuillonApp::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    // A port's error (PortError) says the system's text for its code.
    Ui().ShowMessage(e.what());
  }
  return false;
}

StartOptions CQuillonApp::ParseCommandLine() {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Set up, upgrade and test mini thermal receipt printers."));
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption config(QStringLiteral("config"),
                            QStringLiteral("Read the settings from FILE instead of Tarnwell.ini."),
                            QStringLiteral("FILE"));
  QCommandLineOption demo(QStringLiteral("demo"),
                          QStringLiteral("Start with a virtual printer attached as a serial port, selected."));
  QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the window to FILE and quit."),
                                QStringLiteral("FILE"));
  screenshot.setFlags(QCommandLineOption::HiddenFromHelp);
  QCommandLineOption tab(QStringLiteral("tab"), QStringLiteral("Show tab N (1-4) first."), QStringLiteral("N"));
  tab.setFlags(QCommandLineOption::HiddenFromHelp);
  QCommandLineOption drive(QStringLiteral("drive"), QStringLiteral("Work the window by SCRIPT (tests)."),
                           QStringLiteral("SCRIPT"));
  drive.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOptions({config, demo, screenshot, tab, drive});
  parser.process(*this);

  StartOptions options;
  options.configFile = parser.value(config);
  options.demo = parser.isSet(demo);
  options.screenshot = parser.value(screenshot);
  options.tab = parser.isSet(tab) ? parser.value(tab).toInt() - 1 : 0;
  options.drive = parser.value(drive);
  return options;
}

int CQuillonApp::Run() {
  const StartOptions options = ParseCommandLine();
  // Nothing to start for sockets here: the Bluetooth stack starts what it needs on first use
  // (its D-Bus connection to BlueZ, or Winsock on Windows).
  QtUserInterface ui;
  ui.Install();

  // The desktop's one link outlives the window and the demo printer.
  DesktopLink link;
  // Outlives the window: the link on its pty is closed after the window has gone.
  CDemoPrinter demo(link);
  MainWindowOptions windowOptions;
  windowOptions.configFile = options.configFile.toStdString();
  CQuillonDlg dlg(ui, link, windowOptions);
  dlg.show();
  if (options.demo) {
    std::string error;
    if (demo.Start(dlg, false, &error)) demo.AddMenuEntries(dlg);
    else Ui().ShowMessage("The demo printer could not be started: " + error);
  }
  if (options.tab > 0 && options.tab < 4) dlg.Ctl().sheet->setCurrentIndex(options.tab);
  CTestDriver driver(dlg, options.drive);
  if (!options.drive.isEmpty() && !driver.Start()) return 1;

  if (!options.screenshot.isEmpty()) {
    QTimer::singleShot(400, &dlg, [&] {
      if (!dlg.grab().save(options.screenshot))
        std::cerr << "Cannot write " << options.screenshot.toStdString() << std::endl;
      quit();
    });
  }
  return exec();
}

}  // namespace quillon
