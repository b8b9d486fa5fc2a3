/*
 * Carries SIGTERM and SIGHUP out of the signal handler into the event loop through a pipe. The
 * handler writes the signal's number, the notifier on the read end wakes OnSignal, and that keeps
 * the number in g_received for DieOfReceivedSignal. Pipe and number are file-wide, so one
 * QuitSignals may live at a time.
 */
#include "app/ui/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "ports/serial/DeathBySignal.h"

namespace quillon {
namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_received{0};

void WriteToPipe(int signal) {
  // write() may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  (void)::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  g_received = 0;
  // Without a pipe no handler is installed, and the destructor has nothing to undo.
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::OnSignal);
  struct sigaction action {};
  action.sa_handler = WriteToPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() {
  if (!notifier_) return;
  // From here on a signal ends the program the system's way; the links are closed already.
  for (int signal : {SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
  // Goes before its descriptor is closed, so it cannot watch a dead one.
  delete notifier_;
  for (int& end : g_pipe) {
    ::close(end);
    end = -1;
  }
}

void QuitSignals::OnSignal() {
  unsigned char byte = 0;
  while (::read(g_pipe[0], &byte, 1) == 1) {
    // A second signal while the windows close: end now.
    if (g_received.exchange(byte) != 0) ReleaseExclusiveUseAndDie(byte);
  }
  QApplication::closeAllWindows();
  QApplication::quit();
}

bool QuitSignals::Arrived() { return g_received.load() != 0; }

void QuitSignals::DieOfReceivedSignal() {
  if (const int signal = g_received.load()) {
    std::fflush(nullptr);
    ReleaseExclusiveUseAndDie(signal);
  }
}

}  // namespace quillon
