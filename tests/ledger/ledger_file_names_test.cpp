// The ledger's file as the user names it. Nothing here is Linux's own, so the Windows build
// runs these too: there a name that went through the ANSI code page would lose its characters.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "base/FileNames.h"
#include "ledger/Ledger.h"

namespace quillon::ledger {
namespace {

namespace fs = std::filesystem;

class LedgerFileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("quillon-ledger-" + std::to_string(std::random_device{}()));
    fs::create_directories(base_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  long long Draw(Ledger& ledger) {
    const long long batch = ledger.BeginBatch({"station-1", "plan.ini", std::string(64, 'a'), "1.0", {}});
    return ledger.DrawNumber(batch, {"station-1", "COM11", "", true, 1});
  }
  fs::path base_;
};

TEST_F(LedgerFileNames, AFolderNamedInAnyScriptIsMadeAndHoldsTheLedger) {
  // A folder that does not exist yet, named in Chinese with an accent and an en dash.
  const std::string file = Utf8FromPath(base_) + "/\xe5\x8f\xb0\xe8\xb4\xa6 Caf\xc3\xa9 \xe2\x80\x93 1/line.db";
  {
    auto ledger = OpenLedger(file);
    EXPECT_EQ(Draw(*ledger), 1);
  }
  EXPECT_TRUE(fs::is_regular_file(PathFromUtf8(file))) << file;
  auto again = OpenLedger(file);
  EXPECT_EQ(Draw(*again), 2);
}

TEST_F(LedgerFileNames, AFileNamedInAnyScriptIsTheSameLedgerEachTime) {
  const std::string file = Utf8FromPath(base_) + "/\xe4\xba\xa7\xe7\xba\xbf.db";
  EXPECT_EQ(Draw(*OpenLedger(file)), 1);
  EXPECT_EQ(Draw(*OpenLedger(file)), 2);
  EXPECT_TRUE(fs::is_regular_file(PathFromUtf8(file))) << file;
}

TEST(LedgerStation, TheMachineHasAName) { EXPECT_FALSE(StationName().empty()); }

}  // namespace
}  // namespace quillon::ledger
