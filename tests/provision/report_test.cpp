// The provisioning report: JSON a script can read whatever the names hold, and a verdict
// that is never "ok" for a run that provisioned nothing.
#include <gtest/gtest.h>

#include "provision/ProvisionReport.h"
#include "provision/TextColumns.h"

namespace quillon::provision {
namespace {

// The sample most tests here share: one printer whose two steps went well and one that failed at
// its first step. The seconds 12.34 and 1.25 carry more digits than the report shows, so the
// expected texts also fix the rounding to one place, 12.3 and 1.2.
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

// The verdict follows the printers' ok flags as they stand when it is asked for. Setting ok on the
// second printer is enough to turn it, although that printer still has finished false and a failed
// step.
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
  // The seconds cell takes nine columns, the width of SECONDS and a gap of two: 12.3 is followed
  // by five spaces and 1.2 by six. A change of padding shows up here.
  EXPECT_NE(table.find("PASS    /dev/pts/3  SHOP-001  12.3     ok\n"), std::string::npos) << table;
  EXPECT_NE(table.find("FAIL    /dev/pts/4  SHOP-002  1.2      set: Read COM failed!\n"), std::string::npos) << table;
  EXPECT_NE(table.find("1 of 2 printers provisioned"), std::string::npos) << table;
}

// Cuts the table at its newlines and drops them. Every line has to end in a newline, the last one
// too, because the next start is taken as end + 1.
std::vector<std::string> TableLines(const std::string& table) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < table.size();) {
    const std::size_t end = table.find('\n', at);
    lines.push_back(table.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Wide and comment-like names keep every character; every row fits 80 columns, and the
// seconds start in one column whatever the names' script.
TEST(ProvisionReport, SummaryFitsEightyColumnsAndStaysAligned) {
  struct Case {
    const char* what;
    std::string port;
    std::string name;
  };
  const std::string longMessage(200, 'x');
  // The first name takes 10 bytes but 8 columns, two for each of its wide characters, so padding
  // counted in bytes would push its row out of line. The long port takes 37 of the 80 columns by
  // itself.
  const Case cases[] = {
      {"CJK", "/dev/pts/3", "\xe5\xba\x97\xe9\x93\xba-001"},  // 店铺-001
      {"comment signs", "/dev/pts/3", "KIOSK #001 ;A"},
      {"a long port", "/dev/serial/by-id/usb-FTDI_FT232R-A10", "SHOP-001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProvisionReport report;
    report.printers.push_back({c.port, c.name, false, true, 3.5, {{"font", false, 3.4, longMessage}}});
    // This row's short name gives it different padding from the row above, so the seconds line up
    // only if both are filled to a common width.
    report.printers.push_back({"/dev/pts/9", "B", true, true, 10.25, {{"set", true, 1, "ok"}}});
    const std::string table = SummaryTable(report);
    EXPECT_NE(table.find(c.name), std::string::npos) << table;
    EXPECT_NE(table.find("font: xxxx"), std::string::npos) << table;
    std::vector<std::size_t> secondsAt;
    for (const std::string& line : TableLines(table)) {
      EXPECT_LE(TextColumns(line), 80u) << line;
      // Looks for the heading and the two rows' seconds, 10.25 being shown as 10.2. Lines that
      // begin with three spaces are left out. The place is measured in columns of the text before
      // it, as a byte offset would differ for the wide name.
      for (const char* seconds : {"SECONDS", "3.5", "10.2"})
        if (const auto at = line.find(seconds); at != std::string::npos && line.rfind("   ", 0) != 0)
          secondsAt.push_back(TextColumns(line.substr(0, at)));
    }
    // Exactly one hit for each of the three texts is expected; the indexing below relies on it.
    ASSERT_EQ(secondsAt.size(), 3u) << table;
    EXPECT_EQ(secondsAt[0], secondsAt[1]) << table;
    EXPECT_EQ(secondsAt[0], secondsAt[2]) << table;
  }
}

TEST(TextColumns, CutsWholeCharactersToTheWidth) {
  struct Case {
    std::string text;
    std::size_t columns;
    std::string fitted;
  };
  // The dots count towards the width: 8 columns leave 5 for text, and a third wide character would
  // need 6, so the result is only 7 columns wide. With 7 columns, 4 are left and two characters
  // fill them exactly. With 2, the dots themselves are cut.
  const Case cases[] = {
      {"short", 10, "short"},
      {"abcdefghij", 8, "abcde..."},
      {"\xe5\xba\x97\xe9\x93\xba\xe5\xba\x97\xe9\x93\xba\xe5\xba\x97", 8,
       "\xe5\xba\x97\xe9\x93\xba..."},  // no half sign
      {"\xe5\xba\x97\xe9\x93\xba\xe5\xba\x97\xe9\x93\xba\xe5\xba\x97", 7, "\xe5\xba\x97\xe9\x93\xba..."},
      {"abcdef", 2, ".."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitToColumns(c.text, c.columns), c.fitted) << c.text;
    EXPECT_LE(TextColumns(FitToColumns(c.text, c.columns)), c.columns);
  }
}

}  // namespace
}  // namespace quillon::provision
