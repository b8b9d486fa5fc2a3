// The ledger's text: addresses as shown, digests, exports and the table. Nothing here needs a
// database, so the Windows build runs these too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/LedgerAddress.h"
#include "ledger/LedgerExport.h"
#include "ledger/Sha256.h"
#include "tests/ledger/LedgerRecords.h"

namespace quillon::ledger {
namespace {

TEST(LedgerAddress, APasswordIsNeverShown) {
  const struct {
    const char* given;
    const char* shown;
  } cases[] = {
      {"postgresql://line:s3cret@db.example:5432/ledger", "postgresql://line@db.example:5432/ledger"},
      {"postgres://line:s3cret@/ledger?host=/run/pg&password=s3cret&sslmode=disable",
       "postgres://line@/ledger?host=/run/pg&sslmode=disable"},
      {"postgresql://db.example/ledger?PASSWORD=s3cret", "postgresql://db.example/ledger"},
      {"postgresql://line@[::1]:5432/ledger", "postgresql://line@[::1]:5432/ledger"},
      {"postgresql://db.example:5432/ledger", "postgresql://db.example:5432/ledger"},
      {"/srv/line:s3cret@/ledger.db", "/srv/line:s3cret@/ledger.db"},  // a file name is the user's own
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutPassword(c.given), c.shown) << c.given;
}

TEST(LedgerSha256, MatchesKnownDigests) {
  EXPECT_EQ(Sha256Hex(std::string()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex(std::string("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the last block.
  EXPECT_EQ(Sha256Hex(std::string(56, 'x')), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e");
  EXPECT_EQ(Sha256Hex(std::string(1000, 'a')), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

TEST(LedgerExport, CsvQuotesWhatNeedsItAndTellsOnlyWhetherAPinWasSet) {
  const std::string csv = PrintersCsv(SamplePrinters());
  EXPECT_EQ(
      csv.substr(0, csv.find("\r\n")),
      "number,name,state,identity,port,station,batch,started,ended,pin_set,plan,plan_sha256,tool_version,outcome");
  EXPECT_NE(csv.find("\r\n7,\"KIOSK, \"\"east\"\" #7\",ok,bt:00:1B:35:0A:BC:DE,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",yes,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("font: Read COM failed!\r\n"), std::string::npos) << csv;
}

TEST(LedgerExport, TheTableLinesUpWideCharacters) {
  const std::string table = PrinterTable(SamplePrinters());
  // Each row's STATE column starts at the same screen column; a CJK sign takes two.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < table.size();) {
    const auto end = table.find('\n', at);
    lines.push_back(table.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 3u) << table;
  EXPECT_EQ(lines[0].find("STATE"), lines[1].find("ok"));
  // Its name is 5 bytes and 4 columns: one byte further along than an ASCII row.
  EXPECT_EQ(lines[2].find("failed"), lines[0].find("STATE") + 1);
}

}  // namespace
}  // namespace quillon::ledger
