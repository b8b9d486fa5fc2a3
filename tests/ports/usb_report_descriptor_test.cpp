// Report lengths worked out from raw HID report descriptors.
#include <gtest/gtest.h>

#include "ports/hid/HidReportDescriptor.h"

namespace quillon {
namespace {

struct DescriptorCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::optional<HidCaps> expected;
};

class ReportDescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(ReportDescriptorTest, Lengths) {
  const auto got = ParseReportLengths(GetParam().bytes);
  ASSERT_EQ(got.has_value(), GetParam().expected.has_value());
  if (got) {
    EXPECT_EQ(got->inputReportLength, GetParam().expected->inputReportLength);
    EXPECT_EQ(got->outputReportLength, GetParam().expected->outputReportLength);
    EXPECT_EQ(got->numberedReports, GetParam().expected->numberedReports);
  }
}

// A vendor-defined printer interface: 64 bytes in, 64 bytes out, no report IDs.
const std::vector<std::uint8_t> kPrinter = {0x06, 0x00, 0xFF,        // usage page (vendor)
                                            0x09, 0x01, 0xA1, 0x01,  // usage, collection (application)
                                            0x15, 0x00, 0x26, 0xFF, 0x00,
                                            0x75, 0x08, 0x95, 0x40,  // 0..255, 8 bits, 64 of them
                                            0x09, 0x01, 0x81, 0x02,  // input
                                            0x09, 0x01, 0x91, 0x02,  // output
                                            0xC0};

// Two numbered reports of different sizes, and a push/pop that must restore the size.
const std::vector<std::uint8_t> kNumbered = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x10, 0x81, 0x02,  // ID 1: 16 bytes in
    0xA4, 0x75, 0x01, 0x95, 0x04, 0x91, 0x02, 0xB4,  // ID 1: 4 bits out (pushed state)
    0x85, 0x02, 0x95, 0x3F, 0x81, 0x02, 0x91, 0x02,  // ID 2: 63 bytes in and out
    0xC0};

INSTANTIATE_TEST_SUITE_P(Descriptors, ReportDescriptorTest,
                         ::testing::Values(DescriptorCase{"Printer64", kPrinter, HidCaps{65, 65, false}},
                                           DescriptorCase{"NumberedTakesTheLongest", kNumbered, HidCaps{64, 64, true}},
                                           DescriptorCase{"TruncatedItem", {0x06, 0x00}, std::nullopt},
                                           DescriptorCase{"PopWithoutPush", {0xB4}, std::nullopt},
                                           DescriptorCase{"NoReports", {0x06, 0x00, 0xFF, 0xC0}, HidCaps{0, 0, false}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
