/*
 * Carries user-interface calls from worker threads to the thread this object lives on. Messages,
 * device choices, sent main-window messages and cursor changes go through RunOnUiThread, which
 * returns once the work is done; posted messages are queued instead. Main-window messages meet in
 * Dispatch, which drops them while no handler is attached.
 */
#include "app/ui/QtUserInterface.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <string_view>

#include "app/ui/AppTexts.h"
#include "ports/PortTexts.h"
#include "ports/ui/DlgRemoteDevSelect.h"

namespace quillon {

QtUserInterface::QtUserInterface(QObject* parent) : QObject(parent) {}

QtUserInterface::~QtUserInterface() {
  if (&Ui() == this) SetUi(nullptr);
  // Override cursors stack up in the application, so those still set here would outlast this
  // object.
  while (waitCursorDepth_ > 0) {
    QApplication::restoreOverrideCursor();
    --waitCursorDepth_;
  }
}

void QtUserInterface::Install() { SetUi(this); }

void QtUserInterface::SetMainWindow(MainMessageHandler* handler, QWidget* dialogParent) {
  handler_ = handler;
  dialogParent_ = dialogParent;
}

void QtUserInterface::DetachMainWindow(MainMessageHandler* handler) {
  // A window that goes away late must not detach its successor.
  if (handler_ == handler) SetMainWindow(nullptr, nullptr);
}

void QtUserInterface::SetMessageSink(std::function<void(const std::string&)> sink) { messageSink_ = std::move(sink); }

void QtUserInterface::SetDeviceChooser(std::function<int(const std::vector<RemoteDev>&)> chooser) {
  deviceChooser_ = std::move(chooser);
}

void QtUserInterface::RunOnUiThread(const std::function<void()>& f) {
  // A blocking call queued to the caller's own thread would never return, so f runs directly.
  if (QThread::currentThread() == thread()) {
    f();
    return;
  }
  // The worker waits here until the UI thread has run f: this is what "sent" means. A UI
  // thread that itself waits for this worker would deadlock, so it never joins a worker
  // that may still send.
  QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
}

std::string WithNextStep(const std::string& text) {
  // The port's own read failure is kept word for word; what to do follows it.
  const std::string_view format = texts::kSerialReadFailedFormat;
  // The fixed words before the first '%' identify the failure; a format without '%' would be
  // matched whole.
  const std::string_view lead = format.substr(0, format.find('%'));
  if (text.compare(0, lead.size(), lead) != 0) return text;
  std::string shown = text;
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  return shown + "\n\n" + texts::kLinkLostNextStep;
}

void QtUserInterface::ShowMessage(const std::string& message) {
  const std::string text = WithNextStep(message);
  // Capturing by reference works because this frame waits until the lambda has run.
  RunOnUiThread([&] {
    if (messageSink_) {
      messageSink_(text);
      return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kMessageBoxTitle), QString::fromStdString(text),
                    QMessageBox::Ok, dialogParent_.data());
    box.exec();
  });
}

int QtUserInterface::ChooseRemoteDevice(const std::vector<RemoteDev>& devices) {
  // Stays -1 when the dialog is cancelled.
  int chosen = -1;
  RunOnUiThread([&] {
    if (deviceChooser_) {
      chosen = deviceChooser_(devices);
      return;
    }
    CDlgRemoteDevSelect dialog;
    dialog.SetDeviceList(&devices);
    if (dialog.exec() == QDialog::Accepted) chosen = dialog.GetChosenIndex();
  });
  return chosen;
}

void QtUserInterface::Dispatch(int message, std::uint32_t wParam) {
  if (handler_) handler_->OnMainMessage(message, wParam);
}

void QtUserInterface::SendMainMessage(int message, std::uint32_t wParam) {
  RunOnUiThread([&] { Dispatch(message, wParam); });
}

void QtUserInterface::PostMainMessage(int message, std::uint32_t wParam) {
  // The values are copied, since the caller goes on at once; even on the UI thread the message
  // waits for the event loop.
  QMetaObject::invokeMethod(
      this, [this, message, wParam] { Dispatch(message, wParam); }, Qt::QueuedConnection);
}

void QtUserInterface::SetWaitCursor(bool on) {
  RunOnUiThread([&] {
    if (on) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      ++waitCursorDepth_;
    } else if (waitCursorDepth_ > 0) {
      // An "off" without its "on" is ignored, so it cannot remove an override cursor set
      // elsewhere.
      QApplication::restoreOverrideCursor();
      --waitCursorDepth_;
    }
  });
}

}  // namespace quillon
