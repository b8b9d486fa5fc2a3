// The report on disk: numbers that a script in any locale reads, and a file that is replaced
// whole or not at all.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../logo/LogoTestFiles.h"
#include "provision/ProvisionReport.h"
#include "provision/ProvisionTexts.h"
#include "provision/ReportFile.h"

namespace quillon::provision {
namespace {

using test::TempDir;

ProvisionReport OnePrinter() {
  ProvisionReport report;
  report.printers.push_back({"/dev/pts/3", "SHOP-001", true, true, 12.34, {{"set", true, 2.5, "ok"}}});
  return report;
}

// A comma-decimal locale must not reach the report's numbers (the CLI takes the user's).
TEST(ProvisionReport, NumbersKeepTheDecimalPointInAnyLocale) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) FAIL() << "the de_DE.UTF-8 locale is missing: make deps generates it";
  const std::string json = ReportJson(OnePrinter());
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_NE(json.find("\"seconds\": 12.3,"), std::string::npos) << json;
  EXPECT_EQ(json.find(','), json.find(", \"printers\"")) << "the first comma separates fields, not digits";
  EXPECT_EQ(json.find("12,3"), std::string::npos) << json;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int FilesIn(const std::string& folder) {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(ReportFile, ReplacesTheFileWholeAndLeavesNothingBeside) {
  TempDir dir;
  const std::string path = dir.File("report.json");
  std::string error;
  ASSERT_TRUE(ReplaceFileText(path, "a long first report\n", error)) << error;
  ASSERT_TRUE(ReplaceFileText(path, "short\n", error)) << error;
  EXPECT_EQ(Contents(path), "short\n");
  EXPECT_EQ(FilesIn(dir.File("")), 1);
}

TEST(ReportFile, AFailedWriteSaysWhyAndLeavesWhatWasThere) {
  TempDir dir;
  // A folder in the report's place: the text is written, but it cannot take the name.
  std::filesystem::create_directories(dir.File("taken/inside"));
  struct Case {
    std::string path;
    const char* says;  // null: the system's own reason
  };
  const Case cases[] = {
      {dir.File("missing/report.json"), texts::kReportFolderMissing},
      {dir.File("taken"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(ReplaceFileText(c.path, "{}\n", error));
    if (c.says) {
      EXPECT_EQ(error, c.says);
    }
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken/inside")));
  EXPECT_EQ(FilesIn(dir.File("")), 1) << "a temporary file was left behind";
}

}  // namespace
}  // namespace quillon::provision
