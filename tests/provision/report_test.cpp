// The provisioning report: JSON a script can read whatever the names hold, and a verdict
// that is never "ok" for a run that provisioned nothing.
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

ProvisionReport TwoPrinters() {
  ProvisionReport report;
  report.printers.push_back(
      {"/dev/pts/3", "SHOP-001", true, true, 12.34, {{"set", true, 2.5, "ok"}, {"selftest", true, 0.1, "ok"}}});
  report.printers.push_back({"/dev/pts/4", "SHOP-002", false, false, 1.25, {{"set", false, 1.2, "Read COM failed!"}}});
  return report;
}

TEST(ProvisionReport, JsonHoldsEveryPrinterAndStep) {
  EXPECT_EQ(ReportJson(TwoPrinters()),
            "{\"ok\": false, \"printers\": [\n"
            "  {\"port\": \"/dev/pts/3\", \"name\": \"SHOP-001\", \"ok\": true, \"finished\": true, \"seconds\": 12.3, "
            "\"steps\": ["
            "{\"step\": \"set\", \"ok\": true, \"seconds\": 2.5, \"message\": \"ok\"}, "
            "{\"step\": \"selftest\", \"ok\": true, \"seconds\": 0.1, \"message\": \"ok\"}]},\n"
            "  {\"port\": \"/dev/pts/4\", \"name\": \"SHOP-002\", \"ok\": false, \"finished\": false, \"seconds\": "
            "1.2, \"steps\": ["
            "{\"step\": \"set\", \"ok\": false, \"seconds\": 1.2, \"message\": \"Read COM failed!\"}]}\n"
            "]}\n");
}

TEST(ProvisionReport, OkOnlyWhenEveryPrinterSucceeded) {
  ProvisionReport report = TwoPrinters();
  EXPECT_FALSE(report.Ok());
  report.printers[1].ok = true;
  EXPECT_TRUE(report.Ok());
  EXPECT_EQ(ReportJson(ProvisionReport{}), "{\"ok\": true, \"printers\": []}\n");
}

TEST(ProvisionReport, StringsAreEscaped) {
  EXPECT_EQ(JsonString("a\"b\\c\r\n\x01\x7f\t"), "\"a\\\"b\\\\c\\r\\n\\u0001\\u007f\\t\"");
  EXPECT_EQ(JsonString("\xe4\xb8\xad"), "\"\xe4\xb8\xad\"");  // UTF-8 passes as it is
}

TEST(ProvisionReport, SummaryNamesTheFailedStep) {
  const std::string table = SummaryTable(TwoPrinters());
  EXPECT_NE(table.find("/dev/pts/4  SHOP-002  FAILED  1.2      set: Read COM failed!"), std::string::npos) << table;
  EXPECT_NE(table.find("1 of 2 printers provisioned"), std::string::npos) << table;
}

// A comma-decimal locale must not reach the report's numbers (the CLI takes the user's).
TEST(ProvisionReport, NumbersKeepTheDecimalPointInAnyLocale) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) FAIL() << "the de_DE.UTF-8 locale is missing: make deps generates it";
  const std::string json = ReportJson(TwoPrinters());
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
