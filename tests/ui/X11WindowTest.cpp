// The desktop program as the window system sees it: started under a private X server of
// 1280 x 800 with Qt's xcb platform, its main window carries exactly its title (nothing
// appended) and fits the screen, whatever the configuration holds.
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
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillon::test {
namespace {

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    const std::size_t end = dirs.find(':', at);
    const std::string dir = dirs.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::string candidate = dir + "/" + name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int keepFd = -1) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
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

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Xvfb on a display of its own choosing, 1280 x 800, reachable only through its socket.
class XServer {
 public:
  bool Start(const std::string& xvfb) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_ = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {},
                 fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  ~XServer() { Stop(pid_); }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

std::string Property(xcb_connection_t* x, xcb_window_t window, xcb_atom_t property) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(x, xcb_get_property(x, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
  if (!reply) return {};
  std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  std::free(reply);
  return value;
}

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

struct SeenWindow {
  std::string netWmName;
  std::string wmName;
  int x, y, width, height;
};

// The program's viewable top-level window, once it has one.
std::optional<SeenWindow> FindMainWindow(xcb_connection_t* x) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr);
  if (!tree) return std::nullopt;
  std::optional<SeenWindow> found;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, children[i]), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable || Property(x, children[i], XCB_ATOM_WM_CLASS).find("quillon") == std::string::npos) continue;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x, xcb_get_geometry(x, children[i]), nullptr);
    if (!g) continue;
    found = SeenWindow{Property(x, children[i], Atom(x, "_NET_WM_NAME")), Property(x, children[i], XCB_ATOM_WM_NAME),
                       g->x, g->y, g->width, g->height};
    std::free(g);
  }
  std::free(tree);
  return found;
}

TEST(X11Window, TheMainWindowHasItsExactTitleAndFitsA1280x800Screen) {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "no Xvfb on this machine";
  XServer server;
  ASSERT_TRUE(server.Start(xvfb)) << "Xvfb did not start";

  QTemporaryDir dir;
  std::string url = "https://quillon.example.org/";
  while (url.size() < 300) url += "support/";
  url.resize(300);
  const std::string config = dir.filePath(QStringLiteral("Tarnwell.ini")).toStdString();
  std::ofstream(config) << "[TITLE]\nHOMEPAGE=" << url << "\n";

  const std::string display = "DISPLAY=" + server.Display();
  const std::string configHome = "XDG_CONFIG_HOME=" + dir.path().toStdString();
  const pid_t program =
      Spawn({QUILLON_GUI_PATH, "--config", config}, {display, "QT_QPA_PLATFORM=xcb", configHome, "XAUTHORITY=/dev/null"});
  ASSERT_GT(program, 0);

  xcb_connection_t* x = xcb_connect(server.Display().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(x), 0);
  std::optional<SeenWindow> seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(seen = FindMainWindow(x)) && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, WNOHANG), 0) << "the program ended, status " << status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Stop(program);
  xcb_disconnect(x);
  ASSERT_TRUE(seen) << "no window of the program appeared";

  EXPECT_EQ(seen->netWmName, "Mini-Printer Tool (V2015.03.12)");
  EXPECT_EQ(seen->wmName, "Mini-Printer Tool (V2015.03.12)");
  EXPECT_GE(seen->x, 0);
  EXPECT_GE(seen->y, 0);
  EXPECT_LE(seen->x + seen->width, 1280) << "width " << seen->width;
  EXPECT_LE(seen->y + seen->height, 800) << "height " << seen->height;
}

}  // namespace
}  // namespace quillon::test

#else

TEST(X11Window, TheMainWindowHasItsExactTitleAndFitsA1280x800Screen) {
  GTEST_SKIP() << "built without libxcb (libxcb1-dev)";
}

#endif
