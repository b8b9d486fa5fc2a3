/*
 * Runs a dbus-daemon and a python-dbusmock BlueZ as child processes and drives the mock over a
 * named Qt DBus connection. The constructor's order matters: the daemon prints its address on a
 * pipe, the mock gets that address in its environment, and the control connection uses it to see
 * when org.bluez appears. Any failure on the way is left as text in why_, which is what Ready()
 * looks at. The later methods are blocking calls that go through Call, mostly by way of Control,
 * which addresses the mock's own interface. The destructor undoes whatever part of this was
 * started.
 */
#include "tests/ports/bt_private_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace quillon::test {
namespace {

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";
// Spent up to twice in one constructor: once on the daemon's address, once on the mock's name.
constexpr int kStartWaitMs = 20000;  // python and the bus start slowly on a busy machine
// Goes into the log file's name and the Qt connection's name, so a second bus in the same process
// does not meet the first one's.
std::atomic<int> g_count{0};

// Starts args[0], which must be a path because posix_spawn does not search PATH, and returns its
// pid or -1. A negative descriptor leaves that output stream as the test's own.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int stdoutFd,
            int stderrFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicate made by dup2 loses close-on-exec, so descriptors opened with O_CLOEXEC reach the
  // child as 1 and 2 and under no other number.
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  // Pointers are taken only once envStore is complete; adding a string later could move the others
  // and leave these dangling.
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Asks with SIGTERM, looks every 10 ms for up to 200 rounds (about 2 s), then kills. Either way
// the child is reaped, so no zombie stays behind.
void Stop(pid_t pid) {
  // Not only a shortcut: kill() with 0 or -1 would signal the test's own process group or every
  // process it may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Reads up to a newline, which is dropped. Timeout, end of file and a read error all give an empty
// string, and a half-read line is thrown away.
std::string ReadLine(int fd, int timeoutMs) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    // Waits in slices of 100 ms so that the deadline is looked at again even when nothing arrives.
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
#define QUILLON_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Clang tells of the sanitizer through __has_feature, GCC through the macro above. The test is
// nested because a preprocessor without __has_feature could not parse it within the same
// condition.
#define QUILLON_THREAD_SANITIZER 1
#endif
#endif

const char* QtDBusUntestable() {
#ifdef QUILLON_THREAD_SANITIZER
  return "the thread sanitizer cannot see Qt DBus's and libdbus's own locking and reports it as races";
#else
  return nullptr;
#endif
}

const char* DBusTestsUnsupported() {
  if (const char* why = QtDBusUntestable()) return why;
  if (!PrivateBlueZ::DaemonInstalled()) return "dbus-daemon is not installed: no private bus to run BlueZ's mock on";
  return nullptr;
}

void EnsureQtApplication() {
  if (QCoreApplication::instance()) return;
  // QCoreApplication keeps references to argc and argv for its whole life, so they must be static.
  // The application itself is never deleted.
  static int argc = 1;
  static char name[] = "test_ports";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

bool PrivateBlueZ::DaemonInstalled() { return ::access(kDaemon, X_OK) == 0; }

// Never throws on a failed start: it returns early with why_ set, and the destructor copes with
// the half-built state.
PrivateBlueZ::PrivateBlueZ(const std::string& pin, int replyDelayMs) {
  EnsureQtApplication();
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    why_ = "pipe failed";
    return;
  }
  // Its complaints (it may not raise its descriptor limit here) would only clutter the output.
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // With --nofork the pid stays the daemon's own, so Stop reaches the right process;
  // --print-address=1 writes the address to the pipe that became its stdout.
  daemon_ = Spawn({kDaemon, "--session", "--nofork", "--print-address=1"}, {}, out[1], quiet);
  if (quiet >= 0) ::close(quiet);
  ::close(out[1]);
  // The parent's write end is closed by now, so a daemon that dies gives end of file here at once
  // instead of using up the whole wait.
  if (daemon_ > 0) address_ = ReadLine(out[0], kStartWaitMs);
  ::close(out[0]);
  if (address_.empty()) {
    why_ = "dbus-daemon did not start";
    return;
  }

  mockLog_ = "/tmp/quillon-bluez-mock-" + std::to_string(::getpid()) + "-" + std::to_string(++g_count) + ".log";
  const int log = ::open(mockLog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::string tmpl = std::string(QUILLON_SOURCE_DIR) + "/tests/ports/dbusmock/bluez_printers.py";
  // The template's parameters are JSON: PIN 2468 without a delay gives {"pin": "2468",
  // "reply_delay_ms": 0}. The PIN goes in unescaped, so it must hold no quote or backslash.
  mock_ = Spawn({QUILLON_PYTHON, "-m", "dbusmock", "--session", "--template", tmpl, "-p",
                 "{\"pin\": \"" + pin + "\", \"reply_delay_ms\": " + std::to_string(replyDelayMs) + "}"},
                {"DBUS_SESSION_BUS_ADDRESS=" + address_}, log, log);
  if (log >= 0) ::close(log);

  connectionName_ = QStringLiteral("quillon-test-control-%1").arg(g_count.load());
  // Qt keeps the connection under its name, so storing the name is enough for Call to find it
  // again.
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address_), connectionName_);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
  while (std::chrono::steady_clock::now() < end) {
    // The connection is checked first because interface() can be null without one. The name
    // org.bluez on the bus is the sign that the mock is up, and this return leaves why_ empty.
    if (bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.bluez"))) return;
    if (mock_ <= 0 || ::waitpid(mock_, nullptr, WNOHANG) == mock_) {
      // waitpid has just reaped the mock, so its pid may be given to another process; -1 keeps
      // Stop from signalling that one.
      mock_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Reached when the mock died and when time ran out. The log holds its stdout and stderr, so a
  // Python traceback ends up in the reason.
  std::ifstream in(mockLog_);
  std::stringstream text;
  text << in.rdbuf();
  why_ = "the BlueZ mock did not come up: " + text.str();
}

// Leaves the bus first, then stops the mock before the daemon it is connected to. The name is
// empty if the constructor gave up early, and Stop ignores children that never started.
PrivateBlueZ::~PrivateBlueZ() {
  if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
  Stop(mock_);
  Stop(daemon_);
  if (!mockLog_.empty()) ::unlink(mockLog_.c_str());
}

QDBusMessage PrivateBlueZ::Call(const QString& path, const QString& iface, const QString& method,
                                const QVariantList& args) {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), path, iface, method);
  call.setArguments(args);
  // Waits at most 15 s. A failure comes back as an error message rather than an exception, so
  // callers that care look at type().
  return QDBusConnection(connectionName_).call(call, QDBus::Block, 15000);
}

QDBusMessage PrivateBlueZ::Control(const QString& method, const QVariantList& args) {
  return Call(QStringLiteral("/"), QStringLiteral("org.bluez.Mock"), method, args);
}

namespace {

std::vector<std::string> Strings(const QDBusMessage& reply) {
  std::vector<std::string> list;
  if (reply.arguments().isEmpty()) return list;
  for (const QString& s : reply.arguments().at(0).toStringList()) list.push_back(s.toStdString());
  return list;
}

QString AdapterPath(const std::string& adapter) {
  return QStringLiteral("/org/bluez/") + QString::fromStdString(adapter);
}

const QString kPropsIface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kAdapterIface = QStringLiteral("org.bluez.Adapter1");

}  // namespace

bool PrivateBlueZ::AdapterProperty(const std::string& adapter, const char* name) {
  const auto reply =
      Call(AdapterPath(adapter), kPropsIface, QStringLiteral("Get"), {kAdapterIface, QString::fromLatin1(name)});
  // Get answers with a D-Bus variant, hence the unwrapping in two steps. False can also mean that
  // the answer had no arguments.
  return !reply.arguments().isEmpty() && reply.arguments().at(0).value<QDBusVariant>().variant().toBool();
}

void PrivateBlueZ::SetAdapterProperty(const std::string& adapter, const char* name, bool value) {
  // Set takes its value as a variant, so a bare bool would have the wrong signature. The reply is
  // dropped; AdapterProperty can read the value back.
  Call(AdapterPath(adapter), kPropsIface, QStringLiteral("Set"),
       {kAdapterIface, QString::fromLatin1(name), QVariant::fromValue(QDBusVariant(value))});
}

bool PrivateBlueZ::RegisterDefaultAgent(const std::string& path) {
  const QVariant agent = QVariant::fromValue(QDBusObjectPath(QString::fromStdString(path)));
  const QString manager = QStringLiteral("org.bluez.AgentManager1");
  // The default is asked for only if the registration got a normal reply, and both must succeed
  // for true.
  return Call(QStringLiteral("/org/bluez"), manager, QStringLiteral("RegisterAgent"),
              {agent, QStringLiteral("KeyboardDisplay")})
                 .type() == QDBusMessage::ReplyMessage &&
         Call(QStringLiteral("/org/bluez"), manager, QStringLiteral("RequestDefaultAgent"), {agent}).type() ==
             QDBusMessage::ReplyMessage;
}

bool PrivateBlueZ::HoldSerialPortService(const std::string& path) {
  QVariantMap options;
  options[QStringLiteral("Role")] = QStringLiteral("client");
  return Call(QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.ProfileManager1"),
              QStringLiteral("RegisterProfile"),
              {QVariant::fromValue(QDBusObjectPath(QString::fromStdString(path))),
               QStringLiteral("00001101-0000-1000-8000-00805f9b34fb"), options})
             .type() == QDBusMessage::ReplyMessage;
}

bool PrivateBlueZ::ReleaseSerialPortService(const std::string& path) {
  return Call(QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.ProfileManager1"),
              QStringLiteral("UnregisterProfile"), {QVariant::fromValue(QDBusObjectPath(QString::fromStdString(path)))})
             .type() == QDBusMessage::ReplyMessage;
}

std::vector<std::string> PrivateBlueZ::Profiles() { return Strings(Control(QStringLiteral("Profiles"), {})); }

int PrivateBlueZ::ProfileRegistrations() {
  const auto reply = Control(QStringLiteral("ProfileRegistrations"), {});
  // -1 means an answer without a number, so it cannot be mistaken for a count of zero.
  return reply.arguments().isEmpty() ? -1 : reply.arguments().at(0).toInt();
}

std::string PrivateBlueZ::DefaultAgent() {
  const auto reply = Control(QStringLiteral("DefaultAgent"), {});
  // The question mark keeps a missing answer apart from an empty string in the answer.
  return reply.arguments().isEmpty() ? "?" : reply.arguments().at(0).toString().toStdString();
}

std::vector<std::string> PrivateBlueZ::Agents() { return Strings(Control(QStringLiteral("Agents"), {})); }

void PrivateBlueZ::AskAboutStranger(const std::string& devicePath) {
  Control(QStringLiteral("AskAboutStranger"),
          {QVariant::fromValue(QDBusObjectPath(QString::fromStdString(devicePath)))});
}

std::vector<std::string> PrivateBlueZ::StrangerAnswers() {
  return Strings(Control(QStringLiteral("StrangerAnswers"), {}));
}

std::string PrivateBlueZ::AddAdapter(const std::string& name) {
  const auto reply =
      Control(QStringLiteral("AddAdapter"), {QString::fromStdString(name), QStringLiteral("quillon-host")});
  return reply.arguments().isEmpty() ? std::string() : reply.arguments().at(0).toString().toStdString();
}

std::string PrivateBlueZ::AddDevice(const std::string& adapter, const std::string& address, const std::string& name) {
  const auto reply =
      Control(QStringLiteral("AddDevice"),
              {QString::fromStdString(adapter), QString::fromStdString(address), QString::fromStdString(name)});
  return reply.arguments().isEmpty() ? std::string() : reply.arguments().at(0).toString().toStdString();
}

std::string PrivateBlueZ::InRange(const std::string& adapter, const std::string& address, const std::string& name,
                                  unsigned foundAfterMs, unsigned nameAfterMs) {
  const auto reply =
      Control(QStringLiteral("InRange"), {QString::fromStdString(adapter), QString::fromStdString(address),
                                          QString::fromStdString(name), foundAfterMs, nameAfterMs});
  return reply.arguments().isEmpty() ? std::string() : reply.arguments().at(0).toString().toStdString();
}

void PrivateBlueZ::PairDevice(const std::string& adapter, const std::string& address) {
  Control(QStringLiteral("PairDevice"), {QString::fromStdString(adapter), QString::fromStdString(address), 0});
}

void PrivateBlueZ::FailServiceDiscovery(const std::string& devicePath) {
  Control(QStringLiteral("FailServiceDiscovery"),
          {QVariant::fromValue(QDBusObjectPath(QString::fromStdString(devicePath)))});
}

// Each successful call hands out a new duplicate for the caller to close, so a caller that polls
// should stop at its first success.
int PrivateBlueZ::PrinterSocket(const std::string& devicePath) {
  const auto reply = Control(QStringLiteral("PrinterSocket"),
                             {QVariant::fromValue(QDBusObjectPath(QString::fromStdString(devicePath)))});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return -1;
  const int fd = reply.arguments().at(0).value<QDBusUnixFileDescriptor>().fileDescriptor();
  // The reply owns its descriptor and closes it on return, hence the duplicate. Close-on-exec
  // keeps it out of programs the test starts, which would otherwise hold the connection open.
  return fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
}

void PrivateBlueZ::SetPin(const std::string& address, const std::string& pin) {
  Control(QStringLiteral("SetPin"), {QString::fromStdString(address), QString::fromStdString(pin)});
}

std::vector<std::string> PrivateBlueZ::PinsGiven() { return Strings(Control(QStringLiteral("PinsGiven"), {})); }

int PrivateBlueZ::PinRequests() {
  const auto reply = Control(QStringLiteral("PinRequests"), {});
  return reply.arguments().isEmpty() ? -1 : reply.arguments().at(0).toInt();
}

}  // namespace quillon::test
