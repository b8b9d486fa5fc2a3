#pragma once
// A PostgreSQL server of the caller's own, made with initdb in a temporary folder and started
// with pg_ctl as the account that runs the tests. It listens on a Unix socket in that folder
// and on no TCP port, so servers started at once never meet. Stopped and removed at the end.
#include <string>
#include <vector>

namespace quillon::test {

class PostgresServer {
 public:
  // Why no server can be started here (run as root, PostgreSQL not installed); empty when
  // one can.
  static std::string WhyNot();

  // Throws std::runtime_error with what initdb or pg_ctl said. Tests do without fsync; a
  // benchmark that compares with SQLite's synced writes asks for it.
  explicit PostgresServer(bool syncToDisk = false);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // A new, empty database on the server, as the postgresql:// address a ledger is given.
  std::string NewDatabase();

 private:
  void Run(const std::string& program, const std::vector<std::string>& args) const;

  std::string bin_;     // the server's programs
  std::string folder_;  // data, socket and log
  int databases_ = 0;
};

}  // namespace quillon::test
