#pragma once
// A main window driven by the tests, with message boxes captured through the Qt seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/QtUserInterface.h"
#include "app/ui/QuillonDlg.h"
#include "tests/support/DesktopLinkHolder.h"

namespace quillon::test {

// A caption as the user reads it: a mnemonic's marker is drawn as an underline, not shown.
inline QString Shown(QString caption) {
  caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  caption.remove(QLatin1Char('&'));
  caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return caption;
}
inline QStringList Shown(QStringList captions) {
  for (QString& c : captions) c = Shown(c);
  return captions;
}

inline void Pump() { QApplication::processEvents(QEventLoop::AllEvents, 20); }

// Delivers every pending event, however long that takes on a loaded machine: a layout settles
// in several rounds (a text grows, a scroll bar appears, the widgets beside it shrink).
inline void Settle() {
  for (int round = 0; round < 8; ++round) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

// Processes events until the condition holds or the time is up; returns the condition.
inline bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

class WindowTest : public ::testing::Test, public test::DesktopLinkHolder {
 protected:
  void SetUp() override {
    ResetDesk();
    ui.SetMessageSink([this](const std::string& text) { messages.push_back(text); });
    ui.Install();
  }
  void TearDown() override { ResetDesk(); }
  // The window holds the link: it goes first.
  void ResetDesk(std::unique_ptr<Link> usb = nullptr) override {
    dlg.reset();
    DesktopLinkHolder::ResetDesk(std::move(usb));
  }

  CQuillonDlg& OpenWindow(MainWindowOptions options = {}) {
    dlg.reset();
    dlg = std::make_unique<CQuillonDlg>(ui, Desk(), std::move(options));
    dlg->show();
    Pump();
    return *dlg;
  }
  const CQuillonDlg::Controls& C() const { return dlg->Ctl(); }

  // A configuration file with the given text, for --config.
  std::string WriteConfig(const std::string& text);

  QtUserInterface ui;
  std::vector<std::string> messages;
  std::unique_ptr<CQuillonDlg> dlg;
  QTemporaryDir dir;
};

}  // namespace quillon::test
