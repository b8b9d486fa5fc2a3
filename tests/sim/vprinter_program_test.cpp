/*
 * Runs the virtual printer as a separate program and checks what can be seen from outside: its
 * JSON state, the file that announces its port, its exit code and its messages. VPrinterProcess
 * starts the program, and a HostLine on the path it reports plays the host. The state reaches the
 * tests through a file, so they wait with WaitForState for a change that brings no reply. The
 * announce tests also run the ports command, which reads the folder the printer writes to.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ports/serial/ComPortList.h"
#include "tests/sim/BlockFrames.h"
#include "tests/sim/HostLine.h"
#include "tests/support/CliRun.h"
#include "tests/support/Pty.h"
#include "tests/support/VPrinterProcess.h"

namespace quillon::sim {
namespace {

using quillon::test::VPrinterProcess;
using test::HostLine;

// The announcement is named after the printer's process id, so several printers can share the
// folder.
std::filesystem::path AnnounceFile(pid_t pid) {
  return std::filesystem::path(VirtualPrinterAnnounceDir()) / std::to_string(pid);
}

TEST(VPrinterProgram, WritesItsStateAsJsonAfterEveryChange) {
  VPrinterProcess printer;
  const QJsonObject start = printer.State();
  EXPECT_EQ(start["baud_index"].toInt(), 5);
  EXPECT_EQ(start["device_name"].toString(), "KELVANE");
  EXPECT_EQ(start["pin"].toString(), "0000");
  // -1 stands for a language that has not been set yet.
  EXPECT_EQ(start["language"].toInt(), -1);
  EXPECT_TRUE(start["commands"].toArray().isEmpty());

  HostLine host(printer.Path(), 115200);
  host.Send("+RNAME BLUETOOTH:Bar\r\n");
  EXPECT_EQ(host.Read(), "OK\r\n");
  // Text and settings are mixed in one write to show that they are told apart: "hi" must end up in
  // the console and the two sequences in settings. The aging test comes last, so once its minutes
  // show, all before it has been handled.
  host.Send(std::string("\x1f\x4c\x05", 3) + "hi" + std::string("\x1f\x44\x01\x0d\x0a", 5) + "+AUTO TEST:7\r\n");
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["autotest_minutes"].toInt() == 7; }));

  const QJsonObject s = printer.State();
  EXPECT_EQ(s["device_name"].toString(), "Bar");
  EXPECT_EQ(s["language"].toInt(), 5);
  EXPECT_EQ(s["font"].toInt(), 1);
  EXPECT_EQ(s["console_hex"].toString(), "68 69");
  EXPECT_EQ(s["settings"].toArray(), (QJsonArray{"1f 4c 05", "1f 44 01 0d 0a"}));
  EXPECT_EQ(s["commands"].toArray(), (QJsonArray{"+RNAME BLUETOOTH:Bar", "+AUTO TEST:7"}));
  EXPECT_EQ(s["garbled_bytes"].toInt(), 0);
  EXPECT_TRUE(s["images"].toArray().isEmpty());
  for (const char* key : {"time", "autobind", "bold", "underline", "reverse", "selftest_count"})
    EXPECT_TRUE(s.contains(key)) << key;
  // It holds the PIN, so only its owner may read it.
  EXPECT_EQ(std::filesystem::status(printer.StatePath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(VPrinterProgram, ListsEachStoredImageWithItsDigest) {
  VPrinterProcess printer;
  HostLine host(printer.Path(), 115200);
  const std::vector<std::uint8_t> raster = test::Pattern(96);
  host.Send("+DOWNLOAD LOGO:1,96\r\n");
  EXPECT_EQ(host.Read(2000, 20), "C");
  // The 96 bytes fit in one frame, so the first is also the last and the end mark follows
  // directly.
  host.Send(test::FramesFor(raster, false)[0]);
  EXPECT_EQ(host.Read(2000, 20), "\x06");
  host.Send("\x04");
  EXPECT_EQ(host.Read(2000, 20), "\x06");
  // The last acknowledgement may arrive before the state file is rewritten, hence the wait.
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return !s["images"].toArray().isEmpty(); }));
  const QJsonObject image = printer.State()["images"].toArray()[0].toObject();
  EXPECT_EQ(image["kind"].toString(), "logo");
  EXPECT_EQ(image["slot"].toInt(), 1);
  EXPECT_EQ(image["length"].toInt(), 96);
  const QByteArray bytes(reinterpret_cast<const char*>(raster.data()), static_cast<qsizetype>(raster.size()));
  // The program lists a digest in place of the data, so the same digest is computed here over the
  // bytes that were sent.
  EXPECT_EQ(image["sha256"].toString(),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

TEST(VPrinterProgram, StartsAtTheRateItIsGivenAndHonoursFaults) {
  VPrinterProcess printer({"--baud", "9600", "--fault", "no-ok"});
  EXPECT_EQ(printer.State()["baud_index"].toInt(), 0);
  HostLine host(printer.Path(), 9600);
  host.Send("+AUTOBIND:1\r\n");
  EXPECT_EQ(host.Read(), "ERROR\r\n");
  host.SetBaud(115200);
  host.Send("+SELFTEST\r\n");
  // The fault kept the printer at 9600, so the self-test sent at 115200 is lost: 9 characters plus
  // CR and LF make 11 bytes.
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["garbled_bytes"].toInt() == 11; }));
}

TEST(VPrinterProgram, AnnouncesItselfWhileItRunsAndEndsCleanlyOnSignals) {
  for (int signal : {SIGTERM, SIGINT}) {
    VPrinterProcess printer;
    // Worked out while the program runs, since the name depends on its process id and is needed
    // again after it has ended.
    const auto file = AnnounceFile(printer.Pid());
    std::ifstream in(file);
    std::string path;
    ASSERT_TRUE(std::getline(in, path)) << file;
    EXPECT_EQ(path, printer.Path());

    ::kill(printer.Pid(), signal);
    // Gives the program time to act on the signal under test before Stop is called.
    usleep(300 * 1000);
    EXPECT_EQ(printer.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

// Without XDG_RUNTIME_DIR the folder sits in /tmp, where another account may have made it or
// put a link in its place; neither the printer nor the port list may trust such a folder.
TEST(VPrinterProgram, AnnouncesOnlyInAFolderOfTheUsersOwn) {
  namespace fs = std::filesystem;
  // A writable array, because mkdtemp replaces the X characters in place.
  char made[] = "/tmp/quillon-runtime-test-XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  const fs::path runtime = made;
  // Copied into a string before setenv, which may invalidate the pointer getenv returned. An unset
  // variable and an empty one both become "", and both are unset again at the end.
  const std::string oldRuntime = ::getenv("XDG_RUNTIME_DIR") ? ::getenv("XDG_RUNTIME_DIR") : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // Asked for only after the variable is set, so that it lies in the temporary folder.
  const fs::path folder = VirtualPrinterAnnounceDir();
  const fs::path elsewhere = runtime / "elsewhere";
  quillon::test::PtyPair planted;  // a port another account wants listed
  const auto plant = [&](const fs::path& dir) {
    // The file carries the test's own process id, which belongs to a running process, so the entry
    // cannot be passed over as left behind by a dead one.
    std::ofstream(dir / std::to_string(::getpid())) << planted.SlavePath() << "\n";
  };
  const auto listedPorts = [] {
    const auto run = quillon::test::RunCli({"ports"});
    return run.out + run.err;
  };

  struct Case {
    const char* what;
    std::function<void()> prepare;
    bool trusted;
  };
  const Case cases[] = {
      {"missing: made closed to others", [] {}, true},
      {"open to others",
       [&] {
         fs::create_directory(folder);
         // Set explicitly, because the umask would trim the permissions create_directory gives.
         fs::permissions(folder, fs::perms::all);
         plant(folder);
       },
       false},
      {"a link to another folder",
       [&] {
         fs::create_directory(elsewhere);
         // The target is closed to others, so the link is the only thing wrong in this case.
         fs::permissions(elsewhere, fs::perms::owner_all);
         plant(elsewhere);
         fs::create_directory_symlink(elsewhere, folder);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all deletes a link itself and not what it points to, so the target needs its own
    // call.
    fs::remove_all(folder);
    fs::remove_all(elsewhere);
    c.prepare();
    // Started after prepare, because the printer has to meet the folder as the case left it.
    VPrinterProcess printer;
    const std::string ports = listedPorts();
    EXPECT_EQ(ports.find(planted.SlavePath()), std::string::npos) << ports;
    if (c.trusted) {
      EXPECT_NE(ports.find(printer.Path()), std::string::npos) << ports;
      EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
      EXPECT_TRUE(fs::exists(folder / std::to_string(printer.Pid())));
    } else {
      // The printer still runs in these cases; it only goes without an announcement, both in the
      // folder and behind the link.
      EXPECT_EQ(ports.find(printer.Path()), std::string::npos) << ports;
      EXPECT_FALSE(fs::exists(folder / std::to_string(printer.Pid())));
      EXPECT_FALSE(fs::exists(elsewhere / std::to_string(printer.Pid())));
    }
  }
  // Later tests in this process, and the programs they start, inherit the environment, so the old
  // value is put back.
  if (oldRuntime.empty()) ::unsetenv("XDG_RUNTIME_DIR");
  else ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
  fs::remove_all(runtime);
}

TEST(VPrinterProgram, EndsByItselfAfterAHangUp) {
  VPrinterProcess printer({"--fault", "hangup"});
  const auto file = AnnounceFile(printer.Pid());
  HostLine host(printer.Path(), 115200);
  host.Send("+SELFTEST\r\n");
  // Looks every 20 ms for up to about 2 seconds and stops as soon as the file is gone; the check
  // after the loop decides.
  for (int i = 0; i < 100 && std::filesystem::exists(file); ++i) usleep(20 * 1000);
  EXPECT_FALSE(std::filesystem::exists(file));
  // The state file outlives the program, so the last command can still be read.
  EXPECT_EQ(printer.State()["commands"].toArray(), QJsonArray{"+SELFTEST"});
}

TEST(VPrinterProgram, RefusesBadArguments) {
  // Run directly, as no printer comes up: the fault must end in exit code 2, with the reason on
  // standard error and nothing on standard output.
  const auto result = quillon::test::RunProgram(QUILLON_VPRINTER_PATH, {"--fault", "loud"}, 5000);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("unknown fault: loud"), std::string::npos) << result.err;
  EXPECT_TRUE(result.out.empty());
}

}  // namespace
}  // namespace quillon::sim
