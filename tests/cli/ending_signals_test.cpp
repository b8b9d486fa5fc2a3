// A signal that ends quillon-cli, sent to the real program while it talks to the quillon-vprinter
// program on a real pty: the printer must be left ready for the next command, the port open to
// the next user, and the caller must learn which signal ended it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/CliProcess.h"
#include "tests/support/CliRun.h"
#include "tests/support/VPrinterProcess.h"

extern char** environ;

namespace quillon::test {
namespace {

std::string WriteFile(const std::string& name, std::size_t length) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + i / 512) & 0xFF);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string Dump(const VPrinterProcess& printer) { return QJsonDocument(printer.State()).toJson().toStdString(); }

// A signal in the middle of a transfer ends it as Ctrl-C does, with the CANs that put the
// printer back to taking commands; then the program dies of the signal. Without the CANs the
// printer would still wait for blocks, and the next download would fail.
TEST(EndingSignals, StopATransferCleanlyAndEndTheProgramWithTheSignal) {
  const std::string big = WriteFile("big.bin", 200 * 1024);
  const std::string small = WriteFile("small.bin", 3000);
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    VPrinterProcess printer;
    CliProcess cli({"--port", printer.Path(), "download", "font", big});
    ASSERT_TRUE(cli.Started());
    ASSERT_TRUE(cli.WaitForOutput("download: ", 1, 60000)) << cli.Output();
    cli.Signal(signal);
    const CliResult run = cli.Wait(60000);
    EXPECT_EQ(run.signal, signal) << "exit " << run.exitCode << ": " << run.err;
    EXPECT_NE(run.err.find("(cancelled)"), std::string::npos) << run.err;

    // The port is free for another process, and the printer takes the next download at once.
    const CliResult next = RunCli({"--port", printer.Path(), "download", "font", small}, 20000);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    const QJsonArray images = printer.State()["images"].toArray();
    ASSERT_EQ(images.size(), 1) << Dump(printer);
    EXPECT_EQ(images[0].toObject()["length"].toInt(), 3000);
  }
}

// Outside a transfer, the command under way (here the settings transaction) is finished rather
// than cut off after some of its commands; then the program dies of the signal. Ctrl-C is one
// of them when no transfer is there to cancel.
TEST(EndingSignals, LetTheTransactionFinishThenEndTheProgramWithTheSignal) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(::strsignal(signal));
    VPrinterProcess printer;
    CliProcess cli({"--port", printer.Path(), "set", "--name", "SHOP7", "--pin", "7531"});
    ASSERT_TRUE(cli.Started());
    // After the baud change the transaction pauses half a second before the other commands.
    ASSERT_TRUE(cli.WaitForOutput("CHANGE BAUD ok!", 1, 20000)) << cli.Output();
    cli.Signal(signal);
    const CliResult run = cli.Wait(30000);
    EXPECT_EQ(run.signal, signal) << "exit " << run.exitCode << ": " << run.err;
    ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["settings"].toArray().size() == 5; }))
        << Dump(printer);
    EXPECT_EQ(printer.State()["device_name"].toString(), "SHOP7");
    EXPECT_EQ(printer.State()["pin"].toString(), "7531");
  }
}

// `quillon-cli set ... | grep -q ok`: grep leaves after the first "ok", and the next line the
// program writes finds nobody reading. The transaction still runs to its end, and the exit
// status says how it went.
TEST(EndingSignals, AnOutputNobodyReadsDoesNotCutTheTransaction) {
  VPrinterProcess printer;
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<std::string> args{QUILLON_CLI_PATH, "--port", printer.Path(), "set", "--name", "SHOP8", "--pin", "8642"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The reader has gone before the first line is written.
  ::close(out[0]);
  const int spawned = ::posix_spawn(&pid, QUILLON_CLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "died of " << ::strsignal(WTERMSIG(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["settings"].toArray().size() == 5; }))
      << Dump(printer);
  EXPECT_EQ(printer.State()["device_name"].toString(), "SHOP8");
  EXPECT_EQ(printer.State()["pin"].toString(), "8642");
}

}  // namespace
}  // namespace quillon::test
