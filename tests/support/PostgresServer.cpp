/*
 * Runs a private PostgreSQL server for the life of one object. The constructor creates a temporary
 * folder, has initdb fill it and pg_ctl start the server; NewDatabase then adds databases over the
 * socket in that folder, and the destructor stops the server and deletes the folder. These
 * programs go through Run, which turns a non-zero exit into an exception.
 */
#include "tests/support/PostgresServer.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/CliRun.h"

namespace quillon::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "quillon";

// Debian keeps each major version's programs apart; the newest installed one is taken.
std::string ServerPrograms() {
  // With the error code, a missing directory gives an empty loop instead of an exception, and the
  // pg_config fallback gets its turn.
  std::error_code ec;
  std::string best;
  int bestVersion = -1;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const fs::path bin = entry.path() / "bin";
    if (!fs::exists(bin / "initdb") || !fs::exists(bin / "pg_ctl")) continue;
    // Compared as numbers, so 15 beats 9, which a string comparison would order the other way.
    const int version = std::atoi(entry.path().filename().c_str());
    if (version > bestVersion) bestVersion = version, best = bin.string();
  }
  if (!best.empty()) return best;
  const CliResult config = RunProgram("/usr/bin/pg_config", {"--bindir"}, 10000);
  std::string bin = config.out.substr(0, config.out.find('\n'));
  return config.exitCode == 0 && fs::exists(fs::path(bin) / "initdb") ? bin : "";
}

}  // namespace

std::string PostgresServer::WhyNot() {
  if (::geteuid() == 0) return "initdb refuses to run as root: run the tests as a normal account";
  if (ServerPrograms().empty()) return "no PostgreSQL server installed (initdb, pg_ctl; Debian's postgresql)";
  return "";
}

PostgresServer::PostgresServer(bool syncToDisk) : bin_(ServerPrograms()) {
  // Short: the socket's path must fit in 107 bytes.
  std::string pattern = "/tmp/quillon-pg-XXXXXX";
  // mkdtemp overwrites the X's in place, so pattern then holds the real folder name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  const std::string data = folder_ + "/data";
  try {
    Run("initdb", {"-D", data, "-U", kUser, "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"});
    // -w waits until the server is ready, so NewDatabase can connect straight after construction.
    Run("pg_ctl", {"-D", data, "-l", folder_ + "/log", "-w", "-t", "60", "-o",
                   "-k " + folder_ + " -c listen_addresses=''" + (syncToDisk ? "" : " -F"), "start"});
  } catch (...) {
    // The destructor does not run when a constructor throws, so the folder is removed here.
    std::error_code ec;
    fs::remove_all(folder_, ec);
    throw;
  }
}

PostgresServer::~PostgresServer() {
  try {
    Run("pg_ctl", {"-D", folder_ + "/data", "-m", "immediate", "-w", "stop"});
  } catch (const std::exception&) {
    // A server that will not stop still goes with its folder below.
  }
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

std::string PostgresServer::NewDatabase() {
  const std::string name = "ledger" + std::to_string(++databases_);
  Run("createdb", {"-h", folder_, "-U", kUser, name});
  return "postgresql://" + std::string(kUser) + "@/" + name + "?host=" + folder_;
}

void PostgresServer::Run(const std::string& program, const std::vector<std::string>& args) const {
  const CliResult run = RunProgram(bin_ + "/" + program, args, 120000);
  if (run.exitCode != 0) throw std::runtime_error(program + " failed: " + run.out + run.err);
}

}  // namespace quillon::test
