// The desktop program as a user's desktop shows it: started under a private X server with a
// window manager and Qt's xcb platform, its main window carries exactly its title (nothing
// appended) and fits the screen with its frame, whatever the configuration holds, on the
// screens technicians carry: 1280 x 800, a 1024 x 600 netbook, 1366 x 768 scaled to 125 %.
#include <gtest/gtest.h>

#ifdef QUILLON_HAVE_XCB
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTitle = "Mini-Printer Tool (V2015.03.12)";

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = std::string(path ? path : "") + ":/usr/bin:/bin";
  std::size_t at = 0;
  while (at < dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(at, end - at);
    const std::string candidate = dir + "/" + name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

// A child process, ended (and reaped) with its owner.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }

  // `env` entries are added to (or replace) the inherited environment; `keepFd` survives exec.
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env, int keepFd = -1) {
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ > 0) return true;
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    if (keepFd >= 0) ::fcntl(keepFd, F_SETFD, 0);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  // Whether it still runs; `status` tells how it ended otherwise.
  bool Running(int* status = nullptr) {
    if (pid_ <= 0) return false;
    int s = 0;
    if (::waitpid(pid_, &s, WNOHANG) == 0) return true;
    if (status) *status = s;
    pid_ = -1;
    return false;
  }

  void Stop() {
    if (!Running()) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (Running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    if (!Running()) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The raw bytes of a property; nothing when the window does not carry it.
std::optional<std::string> Property(xcb_connection_t* x, xcb_window_t window, xcb_atom_t property) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(x, xcb_get_property(x, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
  if (!reply) return std::nullopt;
  std::optional<std::string> value;
  if (reply->type != XCB_ATOM_NONE)
    value.emplace(static_cast<const char*>(xcb_get_property_value(reply)),
                  static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  std::free(reply);
  return value;
}

std::vector<std::uint32_t> Cardinals(xcb_connection_t* x, xcb_window_t window, xcb_atom_t property) {
  const std::optional<std::string> raw = Property(x, window, property);
  std::vector<std::uint32_t> values(raw ? raw->size() / 4 : 0);
  if (!values.empty()) std::memcpy(values.data(), raw->data(), values.size() * 4);
  return values;
}

// Xvfb on a display number of its own choosing, with openbox managing it.
class XSession {
 public:
  ~XSession() {
    if (x_) xcb_disconnect(x_);
  }

  // Empty when all is well, otherwise what failed.
  std::string Start(const std::string& xvfb, const std::string& openbox, const std::string& home, int width,
                    int height) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "no pipe";
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const bool started = xvfb_.Start(
        {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"}, {}, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    while (started && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return "Xvfb did not start";
    display_ = ":" + number;

    x_ = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(x_)) return "cannot connect to Xvfb on " + display_;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;

    // The window manager keeps its settings and session files out of the user's home.
    if (!openbox_.Start({openbox, "--sm-disable"}, {"DISPLAY=" + display_, "HOME=" + home, "XDG_CONFIG_HOME=" + home,
                                                    "XDG_CACHE_HOME=" + home, "XDG_DATA_HOME=" + home}))
      return "openbox did not start";
    // A window manager that has taken over names itself on the root window.
    const xcb_atom_t check = Atom(x_, "_NET_SUPPORTING_WM_CHECK");
    if (!WaitFor([&] { return Cardinals(x_, root_, check).size() == 1; }, 20s)) return "openbox did not take over";
    return {};
  }

  const std::string& Display() const { return display_; }
  xcb_connection_t* Connection() const { return x_; }
  xcb_window_t Root() const { return root_; }

 private:
  Child xvfb_;
  Child openbox_;
  std::string display_;
  xcb_connection_t* x_ = nullptr;
  xcb_window_t root_ = 0;
};

struct SeenWindow {
  std::optional<std::string> netWmName;
  std::optional<std::string> wmName;
  std::optional<std::string> visibleName;  // set by a window manager that shows another title
  int x, y, width, height;                 // the client area, in screen coordinates
  std::vector<std::uint32_t> frame;        // left, right, top, bottom
};

// The program's window among those the window manager manages, once there is one.
std::optional<SeenWindow> FindManagedWindow(const XSession& session) {
  xcb_connection_t* x = session.Connection();
  for (const std::uint32_t window : Cardinals(x, session.Root(), Atom(x, "_NET_CLIENT_LIST"))) {
    if (Property(x, window, XCB_ATOM_WM_CLASS).value_or("").find("quillon") == std::string::npos) continue;
    const std::vector<std::uint32_t> frame = Cardinals(x, window, Atom(x, "_NET_FRAME_EXTENTS"));
    if (frame.size() != 4) continue;  // not framed yet
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr);
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, window, session.Root(), 0, 0), nullptr);
    std::optional<SeenWindow> seen;
    if (g && at)
      seen = SeenWindow{Property(x, window, Atom(x, "_NET_WM_NAME")),
                        Property(x, window, XCB_ATOM_WM_NAME),
                        Property(x, window, Atom(x, "_NET_WM_VISIBLE_NAME")),
                        at->dst_x,
                        at->dst_y,
                        g->width,
                        g->height,
                        frame};
    std::free(g);
    std::free(at);
    if (seen) return seen;
  }
  return std::nullopt;
}

struct Screen {
  const char* name;
  int width, height;
  const char* scale;  // QT_SCALE_FACTOR; empty: none
};

void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

class X11Window : public ::testing::TestWithParam<Screen> {};

TEST_P(X11Window, UnderAWindowManagerTheMainWindowHasItsExactTitleAndFitsTheScreen) {
  const Screen& screen = GetParam();
  const int kScreenWidth = screen.width;
  const int kScreenHeight = screen.height;
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb; make deps installs it)";
  const std::string openbox = FindProgram("openbox");
  ASSERT_FALSE(openbox.empty()) << "Xvfb is here but the window manager is not: make deps installs openbox";

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  XSession session;
  const std::string problem = session.Start(xvfb, openbox, dir.path().toStdString(), kScreenWidth, kScreenHeight);
  ASSERT_EQ(problem, "");

  // Far longer than any window could show: the configuration keeps 255 characters of it.
  std::string url = "https://quillon.example.org/";
  while (url.size() < 300) url += "support/";
  url.resize(300);
  const std::string config = dir.filePath(QStringLiteral("Tarnwell.ini")).toStdString();
  std::ofstream(config) << "[TITLE]\nHOMEPAGE=" << url << "\n";

  Child program;
  std::vector<std::string> env{"DISPLAY=" + session.Display(), "QT_QPA_PLATFORM=xcb",
                               "XDG_CONFIG_HOME=" + dir.path().toStdString(), "XAUTHORITY=/dev/null"};
  if (*screen.scale) env.push_back(std::string("QT_SCALE_FACTOR=") + screen.scale);
  ASSERT_TRUE(program.Start({QUILLON_GUI_PATH, "--config", config}, env));
  std::optional<SeenWindow> seen;
  int status = 0;
  const bool appeared = WaitFor([&] { return (seen = FindManagedWindow(session)) || !program.Running(&status); }, 30s);
  // The frame settles once the window manager has told its size: look again a moment later.
  if (appeared && seen) {
    std::this_thread::sleep_for(2500ms);
    if (std::optional<SeenWindow> settled = FindManagedWindow(session)) seen = settled;
  }
  ASSERT_TRUE(program.Running(&status)) << "the program ended, wait status " << status;
  ASSERT_TRUE(appeared && seen) << "the window manager never framed a window of the program";

  // The title as the window system and the window manager show it.
  EXPECT_EQ(seen->netWmName.value_or("(none)"), kTitle);
  EXPECT_EQ(seen->wmName.value_or("(none)"), kTitle);
  EXPECT_EQ(seen->visibleName.value_or(kTitle), kTitle);

  // The whole frame, title bar and borders included, is on the screen.
  const std::vector<std::uint32_t>& f = seen->frame;
  EXPECT_GT(f[2], 0u) << "no title bar: the window manager does not decorate the window";
  const long long left = seen->x - static_cast<long long>(f[0]);
  const long long top = seen->y - static_cast<long long>(f[2]);
  const long long right = seen->x + seen->width + static_cast<long long>(f[1]);
  const long long bottom = seen->y + seen->height + static_cast<long long>(f[3]);
  EXPECT_GE(left, 0);
  EXPECT_GE(top, 0);
  EXPECT_LE(right, kScreenWidth) << "frame " << right - left << " px wide";
  EXPECT_LE(bottom, kScreenHeight) << "frame " << bottom - top << " px high";
}

INSTANTIATE_TEST_SUITE_P(Screens, X11Window,
                         ::testing::Values(Screen{"Laptop1280x800", 1280, 800, ""},
                                           Screen{"Netbook1024x600", 1024, 600, ""},
                                           Screen{"Scaled1366x768At125", 1366, 768, "1.25"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon::test

#else

TEST(X11Window, UnderAWindowManagerTheMainWindowHasItsExactTitleAndFitsTheScreen) {
  GTEST_SKIP() << "built without libxcb (Debian package libxcb1-dev; make deps installs it)";
}

#endif
