// Bluetooth address text as the device list shows it, and as a user types it.
#include <gtest/gtest.h>

#include "ports/bluetooth/BtAddress.h"

namespace quillon {
namespace {

TEST(BtAddressTest, BytesRunFromMostToLeastSignificantInLowercaseHex) {
  // Least significant first: de bc 0a 35 1b 00.
  const std::uint64_t address = 0xde | 0xbcull << 8 | 0x0aull << 16 | 0x35ull << 24 | 0x1bull << 32 | 0x00ull << 40;
  EXPECT_EQ(FormatBtAddress(address), "00:1b:35:0a:bc:de");
  EXPECT_EQ(FormatBtAddress(std::nullopt), "");
  EXPECT_EQ(ParseBtAddress("00:1B:35:0a:bc:de"), address);
}

TEST(BtAddressTest, TextThatIsNoAddressParsesToNothing) {
  for (const char* text : {"", "00:1b:35:0a:bc", "00:1b:35:0a:bc:de:ff", "00-1b-35-0a-bc-de", "00:1b:35:0a:bc:dg"})
    EXPECT_EQ(ParseBtAddress(text), std::nullopt) << text;
}

}  // namespace
}  // namespace quillon
