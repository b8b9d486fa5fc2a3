// quillon-cli loads Qt only with its Bluetooth backend: the program itself needs no Qt, and
// without the backend a Bluetooth command says what is missing instead of finding no radio.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/CliRun.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

TEST(CliBluetoothModule, ProgramNeedsNoQtLibrary) {
  const auto run = test::RunProgram("/usr/bin/readelf", {"--dynamic", QUILLON_CLI_PATH});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_NE(run.out.find("(NEEDED)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("libQt6"), std::string::npos) << run.out;
}

TEST(CliBluetoothModule, BluetoothCommandsWithoutTheBackendSayItIsMissingAndFail) {
  // The program alone in a folder, as a careless copy of it would be.
  const fs::path dir = fs::path(::testing::TempDir()) / "lonely-cli";
  fs::create_directories(dir);
  const fs::path cli = dir / "quillon-cli";
  fs::copy_file(QUILLON_CLI_PATH, cli, fs::copy_options::overwrite_existing);
  const fs::path plan = dir / "plan.ini";
  std::ofstream(plan) << "[selftest]\n";

  const std::vector<std::string> commands[] = {
      {"--link", "bt", "bt", "scan"},
      {"--link", "bt", "selftest"},
      {"--link", "bt", "--device", "00:1b:35:0a:bc:de", "send", "--text", "x"},
      {"provision", plan.string(), "--port", "bt:00:1b:35:0a:bc:de"},
  };
  const std::string expected =
      "Bluetooth support could not be loaded: not found (looked for " + (dir / "quillon-bluez.so").string();
  for (const auto& args : commands) {
    const auto run = test::RunProgram(cli.string(), args);
    EXPECT_NE(run.exitCode, 0) << args.back();
    EXPECT_NE(run.err.find(expected), std::string::npos) << args.back() << "\n" << run.err;
    EXPECT_EQ(run.err.find("Local BlueTooth device is not found!"), std::string::npos) << run.err;
  }
  // Commands without Bluetooth do not miss it.
  EXPECT_EQ(test::RunProgram(cli.string(), {"--help"}).exitCode, 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quillon
