// The provisioning report: JSON a script can read whatever the names hold, and a verdict
// that is never "ok" for a run that provisioned nothing.
#include <gtest/gtest.h>

#include "provision/ProvisionReport.h"

namespace quillon::provision {
namespace {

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

}  // namespace
}  // namespace quillon::provision
