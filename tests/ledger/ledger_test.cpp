// The ledger in a SQLite file and in a PostgreSQL database (a real server of the test's own):
// numbers that are never given twice, even to connections that draw at once; a printer known by
// its identity that gets its number again; rows that hold what each printer went through; and
// the lists an engineer or a customer reads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "../logo/LogoTestFiles.h"
#include "ledger/BatchRecorder.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerExport.h"
#include "ledger/Sha256.h"
#include "tests/ledger/LedgerRecords.h"
#include "tests/support/FakeHid.h"
#include "tests/support/PostgresServer.h"

namespace quillon::ledger {
namespace {

using provision::PrinterResult;

BatchStart Start() { return {"station-1", "/plans/shop.ini", std::string(64, 'a'), "1.0", {}}; }

DrawRequest At(const std::string& port, const std::string& identity = {}, int lowest = 1) {
  return {"station-1", port, identity, true, lowest};
}

class LedgerFile : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.File("data/quillon/ledger.db"); }
  test::TempDir dir_;
};

enum class Backend { Sqlite, Postgres };

// The same cases on both backends: Path() is a new file or a new database on one server that
// the suite starts.
class LedgerBackends : public ::testing::TestWithParam<Backend> {
 protected:
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    if (GetParam() == Backend::Sqlite) {
      where_ = dir_.File("data/quillon/ledger.db");
      return;
    }
    if (const std::string why = test::PostgresServer::WhyNot(); !why.empty()) GTEST_SKIP() << why;
    if (!server_) server_ = std::make_unique<test::PostgresServer>();
    where_ = server_->NewDatabase();
  }
  const std::string& Path() const { return where_; }

  test::TempDir dir_;
  std::string where_;
  static std::unique_ptr<test::PostgresServer> server_;
};

std::unique_ptr<test::PostgresServer> LedgerBackends::server_;

INSTANTIATE_TEST_SUITE_P(, LedgerBackends, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

TEST_P(LedgerBackends, NumbersFollowOnAcrossRunsAndAreNeverGivenAgain) {
  {
    auto ledger = OpenLedger(Path());  // its folder is made
    const long long batch = ledger->BeginBatch(Start());
    EXPECT_EQ(ledger->DrawNumber(batch, At("/dev/pts/1")), 1);
    EXPECT_EQ(ledger->DrawNumber(batch, At("/dev/pts/2")), 2);
    // A failed printer keeps its number: the next one drawn is a new one.
    ledger->Record(2, PrinterResult{"/dev/pts/2", "SHOP-002", false, true, 1.0, {{"set", false, 1.0, "no"}}},
                   PrinterState::Failed);
  }
  auto ledger = OpenLedger(Path());
  const long long batch = ledger->BeginBatch(Start());
  EXPECT_EQ(ledger->DrawNumber(batch, At("/dev/pts/1")), 3);
  // --first past the ledger's next number: drawing goes on from there.
  EXPECT_EQ(ledger->DrawNumber(batch, At("/dev/pts/1", "", 100)), 100);
  EXPECT_EQ(ledger->DrawNumber(batch, At("/dev/pts/1", "", 5)), 101);
}

TEST_P(LedgerBackends, APrinterKnownByItsIdentityGetsItsNumberAgain) {
  auto ledger = OpenLedger(Path());
  const long long first = ledger->BeginBatch(Start());
  EXPECT_EQ(ledger->DrawNumber(first, At("bt:A", "bt:00:1B:35:0A:BC:DE")), 1);
  EXPECT_EQ(ledger->DrawNumber(first, At("bt:B", "bt:00:1B:35:0A:BC:DF")), 2);
  ledger->Record(1, PrinterResult{"bt:A", "SHOP-001", false, true, 1.0, {{"set", false, 1.0, "Read COM failed!"}}},
                 PrinterState::Failed);
  const long long retry = ledger->BeginBatch(Start());
  EXPECT_EQ(ledger->DrawNumber(retry, At("bt:A", "bt:00:1B:35:0A:BC:DE")), 1);
  EXPECT_EQ(ledger->DrawNumber(retry, At("/dev/pts/1")), 3);
  // Back to running in the new batch, its old steps gone.
  const auto again = ledger->Printers({std::nullopt, 1, false});
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].batch, retry);
  EXPECT_EQ(again[0].state, "running");
  EXPECT_TRUE(again[0].steps.empty());
  EXPECT_EQ(IdentityOf("bt:00:1b:35:0a:bc:de", {}), "bt:00:1B:35:0A:BC:DE");
  EXPECT_EQ(IdentityOf("/dev/ttyUSB0", {}), "");
  // A printer found by its name has no address until it is found.
  EXPECT_EQ(IdentityOf("bt:", {}), "");
}

// A USB printer is known by its serial number, wherever it is plugged in; one that reports
// none is known by nothing. A plan that refuses printers seen before leaves their rows alone.
TEST_P(LedgerBackends, AUsbPrinterIsKnownByItsSerialNumberAndRefusedWhenThePlanSaysSo) {
  test::FakeHidBus bus;
  const test::FakeHidDevice& first = bus.Add(0x0483, 0x5720, {65, 65, false}, "QL-0417");
  const std::string bare = "usb:" + bus.Add(0x0483, 0x5720).Info().path;
  auto ledger = OpenLedger(Path());
  provision::ProvisionPlan plan{dir_.File("plan.ini"), {}, false};
  std::ofstream(plan.path) << "[selftest]\n";
  const auto provisioned = [](const std::string& port, int n) {
    return PrinterResult{port, "SHOP-" + std::to_string(n), true, true, 1.0, {{"selftest", true, 1.0, "ok"}}};
  };
  std::string error;
  {
    BatchRecorder recorder(*ledger, plan, "1.0");
    const std::string port = "usb:" + first.Info().path;
    EXPECT_EQ(recorder.Draw(port, 1).number, 1);
    EXPECT_EQ(recorder.Draw(bare, 1).number, 2);
    ASSERT_TRUE(recorder.Record({{provisioned(port, 1), provisioned(bare, 2)}}, true, error)) << error;
  }
  auto rows = ledger->Printers({});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].identity, "usb:QL-0417");
  EXPECT_EQ(rows[1].identity, "");

  // Plugged in again, at another node: the same printer, the same number; the bare one is new.
  bus.Remove(first);
  const std::string again = "usb:" + bus.Add(0x0483, 0x5720, {65, 65, false}, "QL-0417").Info().path;
  long long secondBatch = 0;
  {
    BatchRecorder recorder(*ledger, plan, "1.0");
    secondBatch = recorder.Batch();
    EXPECT_EQ(recorder.Draw(again, 1).number, 1);
    EXPECT_EQ(recorder.Draw(bare, 1).number, 3);
    ASSERT_TRUE(recorder.Record({{provisioned(again, 1), provisioned(bare, 3)}}, true, error)) << error;
  }

  plan.refuseKnown = true;
  {
    BatchRecorder recorder(*ledger, plan, "1.0");
    const Drawn refused = recorder.Draw(again, 1);
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.number, 1);
    EXPECT_EQ(refused.name, "SHOP-1");
    EXPECT_EQ(recorder.Draw(bare, 1).number, 4);
    const PrinterResult notTouched{again, "", false, true, 0, {{"selftest", false, 0, "provisioned before as 1"}}};
    ASSERT_TRUE(recorder.Record({{notTouched, provisioned(bare, 4)}}, true, error)) << error;
  }
  rows = ledger->Printers({});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].batch, secondBatch);
  EXPECT_EQ(rows[0].state, "ok");
  ASSERT_EQ(rows[0].steps.size(), 1u);
  EXPECT_TRUE(rows[0].steps[0].ok);

  // A retry of the printer's own number is what the plan asks for, not a printer met again.
  BatchRecorder retry(*ledger, plan, "1.0");
  const Drawn retried = retry.Draw(again, 1, 1);
  EXPECT_FALSE(retried.refused);
  EXPECT_EQ(retried.number, 1);
}

// The identity a port gives: a USB printer's is its serial number, found by its node or, for
// usb: alone, by the IDs its link is made with.
TEST(LedgerIdentity, AUsbPortIsKnownByItsDevicesSerialNumber) {
  test::FakeHidBus bus;
  const std::string other = "usb:" + bus.Add(0x1a86, 0x7523, {65, 65, false}, "CH-1").Info().path;
  const std::string serial = "usb:" + bus.Add(0x0483, 0x5720, {65, 65, false}, "QL-0418").Info().path;
  const std::string bare = "usb:" + bus.Add(0x0483, 0x5721).Info().path;
  LinkSettings settings;
  settings.vendorId = 0x0483;
  settings.productId = 0x5720;
  const struct {
    std::string port;
    std::string identity;
  } cases[] = {
      {other, "usb:CH-1"},     {serial, "usb:QL-0418"},   {bare, ""},
      {"usb:", "usb:QL-0418"}, {"usb:/dev/hidraw99", ""}, {"/dev/ttyACM0", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(IdentityOf(c.port, settings), c.identity) << c.port;
}

// Connections of their own, as separate processes have, opening a new ledger together and
// drawing at once: each number once, none skipped; a printer that all of them meet at the same
// moment (one identity) is given one number.
TEST_P(LedgerBackends, ConnectionsDrawingAtOnceShareOneSequence) {
  constexpr int kDrawers = 4;
  constexpr int kEach = 25;
  const DrawRequest known = At("bt:A", "bt:00:1B:35:0A:BC:DE");
  std::vector<std::vector<int>> drawn(kDrawers);
  std::vector<int> knownNumbers(kDrawers);
  std::vector<std::string> errors(kDrawers);
  std::vector<std::thread> drawers;
  for (int d = 0; d < kDrawers; ++d) {
    drawers.emplace_back([&, d] {
      try {
        auto ledger = OpenLedger(Path());
        const long long batch = ledger->BeginBatch(Start());
        for (int i = 0; i < kEach; ++i) {
          if (i == kEach / 2) knownNumbers[d] = ledger->DrawNumber(batch, known);
          drawn[d].push_back(ledger->DrawNumber(batch, At("/dev/pts/" + std::to_string(d))));
        }
      } catch (const LedgerError& e) {
        errors[d] = e.what();
      }
    });
  }
  for (auto& t : drawers) t.join();
  for (const std::string& error : errors) ASSERT_EQ(error, "");
  std::set<int> all;
  for (const auto& numbers : drawn) {
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    all.insert(numbers.begin(), numbers.end());
  }
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kDrawers * kEach));
  EXPECT_EQ(std::set<int>(knownNumbers.begin(), knownNumbers.end()).size(), 1u);
  EXPECT_EQ(all.count(knownNumbers[0]), 0u);
  all.insert(knownNumbers[0]);
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kDrawers * kEach + 1);
}

TEST_P(LedgerBackends, RowsHoldWhatEachPrinterWentThrough) {
  auto ledger = OpenLedger(Path());
  BatchStart start = Start();
  start.files.push_back({"font", "/plans/lang.bin", std::string(64, 'b')});
  const long long batch = ledger->BeginBatch(start);
  ledger->DrawNumber(batch, At("/dev/pts/1"));
  ledger->DrawNumber(batch, At("/dev/pts/2"));
  ledger->DrawNumber(batch, At("/dev/pts/3"));
  ledger->Record(1, PrinterResult{"/dev/pts/1", "SHOP-001", true, true, 2.0, {{"set", true, 1.5, "ok"}}},
                 PrinterState::Ok);
  ledger->Record(2, PrinterResult{"/dev/pts/2", "SHOP-002", false, false, 1.0, {{"set", true, 1.0, "ok"}}},
                 PrinterState::Unfinished);
  const auto all = ledger->Printers({});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].name, "SHOP-001");
  EXPECT_EQ(all[0].state, "ok");
  EXPECT_FALSE(all[0].ended.empty());
  EXPECT_TRUE(all[0].pinGiven);
  EXPECT_EQ(all[0].station, "station-1");
  EXPECT_EQ(all[0].planSha256, std::string(64, 'a'));
  ASSERT_EQ(all[0].files.size(), 1u);
  EXPECT_EQ(all[0].files[0].sha256, std::string(64, 'b'));
  ASSERT_EQ(all[0].steps.size(), 1u);
  EXPECT_DOUBLE_EQ(all[0].steps[0].seconds, 1.5);
  EXPECT_EQ(all[1].state, "unfinished");
  EXPECT_EQ(all[2].state, "running");
  EXPECT_TRUE(all[2].ended.empty());

  const auto failed = ledger->Printers({std::nullopt, std::nullopt, true});
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0].number, 2);
  const long long other = ledger->BeginBatch(Start());
  ledger->DrawNumber(other, At("/dev/pts/4"));
  EXPECT_EQ(ledger->Printers({other, std::nullopt, false}).size(), 1u);
}

TEST_F(LedgerFile, ALedgerFromANewerVersionIsLeftAlone) {
  OpenLedger(Path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO schema_version (version) VALUES (99)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  try {
    OpenLedger(Path());
    FAIL() << "opened";
  } catch (const LedgerError& e) {
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
}

TEST_F(LedgerFile, APathThatCannotHoldALedgerIsRefusedWithItsReason) {
  std::ofstream(dir_.File("plain")) << "not a folder";
  EXPECT_THROW(OpenLedger(dir_.File("plain/ledger.db")), LedgerError);
  std::ofstream(dir_.File("text.db")) << "this is not a database, only text long enough to be read as a header";
  EXPECT_THROW(OpenLedger(dir_.File("text.db")), LedgerError);
}

// A batch as the run makes it: rows brought up to date only where something changed, and the
// printers still running when the run ends recorded as unfinished.
TEST_P(LedgerBackends, TheRecorderKeepsRowsUpWithTheRun) {
  auto ledger = OpenLedger(Path());
  test::WriteBytes(dir_.File("lang.bin"), {1, 2, 3});
  std::ofstream(dir_.File("plan.ini")) << "[font]\nfile = lang.bin\n";
  // Named as an operator would from where they stand: the ledger keeps the whole path.
  provision::ProvisionPlan plan{std::filesystem::relative(dir_.File("plan.ini")).string(), {}, false};
  provision::PlanStep font;
  font.kind = provision::StepKind::Font;
  font.file = "lang.bin";
  font.image = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  plan.steps.push_back(font);
  provision::PlanStep set;
  set.kind = provision::StepKind::Set;
  set.values.pin = "98765";
  plan.steps.push_back(set);

  BatchRecorder recorder(*ledger, plan, "1.0");
  EXPECT_EQ(recorder.Draw("/dev/pts/1", 1).number, 1);
  EXPECT_EQ(recorder.Draw("/dev/pts/2", 1).number, 2);
  provision::ProvisionReport report;
  report.printers.push_back({"/dev/pts/1", "", true, true, 1.0, {{"font", true, 1.0, "ok"}}});
  report.printers.push_back({"/dev/pts/2", "", true, false, 0.5, {{"font", true, 0.5, "ok"}}});
  std::string error;
  ASSERT_TRUE(recorder.Record(report, false, error)) << error;
  EXPECT_EQ(ledger->Printers({})[1].state, "running");
  ASSERT_TRUE(recorder.Record(report, true, error)) << error;
  const auto rows = ledger->Printers({});
  EXPECT_EQ(rows[0].state, "ok");
  EXPECT_EQ(rows[1].state, "unfinished");
  EXPECT_TRUE(rows[0].pinGiven);
  EXPECT_EQ(rows[0].planSha256, Sha256Hex(std::string("[font]\nfile = lang.bin\n")));
  EXPECT_EQ(std::filesystem::path(rows[0].planPath).lexically_normal(), dir_.File("plan.ini"));
  ASSERT_EQ(rows[0].files.size(), 1u);
  EXPECT_EQ(std::filesystem::path(rows[0].files[0].path).lexically_normal(), dir_.File("lang.bin"));
  EXPECT_EQ(rows[0].files[0].sha256, Sha256Hex(std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(LedgerAddress, AServerThatCannotBeReachedIsRefusedWithLibpqsReason) {
  const test::TempDir dir;
  try {
    OpenLedger("postgres://line:s3cret@/ledger?host=" + dir.File("") + "&password=s3cret");
    FAIL() << "opened";
  } catch (const LedgerError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("The ledger postgres://line@/ledger?host="), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  }
}

TEST(LedgerExport, JsonParsesWithEveryCharacterKept) {
  QJsonParseError error;
  const std::string json = PrintersJson(SamplePrinters());
  const QJsonArray printers = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error).array();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
  ASSERT_EQ(printers.size(), 2);
  EXPECT_EQ(printers[0].toObject()["name"].toString().toStdString(), "KIOSK, \"east\" #7");
  EXPECT_TRUE(printers[0].toObject()["pin_set"].toBool());
  EXPECT_EQ(printers[1].toObject()["name"].toString().toStdString(), "\xe5\x8f\xb0-8");
  EXPECT_DOUBLE_EQ(printers[1].toObject()["steps"][1]["seconds"].toDouble(), 2.0);
  EXPECT_EQ(PrintersJson({}), "[]\n");
}

}  // namespace
}  // namespace quillon::ledger
