/*
 * Checks how a command line becomes an Options value and how one fault word becomes a setting in
 * Faults. ParseFault and ParseProgramArgs both return whether they accepted the text and write
 * what they read into an object the caller passes in; the second also fills an error string. The
 * tests start each parse from fresh objects, so a value found set comes from that input or from
 * the defaults.
 */
#include "sim/ProgramArgs.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillon::sim {
namespace {

TEST(ProgramArgs, EachFaultSetsItsOwnField) {
  struct Case {
    const char* text;
    std::function<bool(const Faults&)> set;
  };
  // Where a fault takes numbers, the check wants the exact values: nak:3:2 must give block 3 and
  // count 2, so swapped parts would fail.
  const Case cases[] = {
      {"silent", [](const Faults& f) { return f.silent; }},
      {"no-ok", [](const Faults& f) { return f.noOk; }},
      {"nak:3:2", [](const Faults& f) { return f.nakBlock == 3 && f.nakTimes == 2; }},
      {"cancel:4", [](const Faults& f) { return f.cancelAtBlock == 4; }},
      {"lose-ack:2", [](const Faults& f) { return f.loseAckAtBlock == 2; }},
      {"no-eot-ack", [](const Faults& f) { return f.neverAckEot; }},
      {"stop:5", [](const Faults& f) { return f.stopAtBlock == 5; }},
      {"checksum", [](const Faults& f) { return f.checksumMode; }},
      {"hangup", [](const Faults& f) { return f.hangUpAfterCommand; }},
      {"c-only", [](const Faults& f) { return f.startOnly; }},
      {"unplug:300", [](const Faults& f) { return f.unplugAfterBytes == 300; }},
  };
  for (const Case& c : cases) {
    Faults f;
    EXPECT_TRUE(ParseFault(c.text, f)) << c.text;
    EXPECT_TRUE(c.set(f)) << c.text;
  }
}

TEST(ProgramArgs, RefusesMalformedFaults) {
  // Among these are a missing number (nak:3), a zero or negative one, one part too many
  // (stop:1:2), a number on a fault that takes none (silent:1) and text after the digits
  // (lose-ack:2x).
  for (const char* text : {"", "loud", "nak:3", "nak:0:1", "nak:1:x", "cancel", "cancel:-1", "stop:1:2", "silent:1",
                           "lose-ack:2x", "unplug", "unplug:0"}) {
    Faults f;
    EXPECT_FALSE(ParseFault(text, f)) << text;
  }
}

TEST(ProgramArgs, ReadsTheWholeCommandLine) {
  Options o;
  std::string error;
  // Repeated --fault options add up: silent and stop:2 must both be set afterwards.
  ASSERT_TRUE(ParseProgramArgs({"--state", "s.json", "--fault", "silent", "--fault", "stop:2", "--upgrade-mode",
                                "--pace", "--baud", "9600", "--any-baud", "--logo-png", "out"},
                               o, error))
      << error;
  EXPECT_EQ(o.statePath, "s.json");
  EXPECT_TRUE(o.faults.silent);
  EXPECT_EQ(o.faults.stopAtBlock, 2);
  EXPECT_TRUE(o.upgradeMode);
  EXPECT_TRUE(o.pace);
  EXPECT_EQ(o.initialBaud, 9600u);
  // --any-baud is stored the other way round, by clearing followLineRate.
  EXPECT_FALSE(o.followLineRate);
  EXPECT_EQ(o.logoPngDir, "out");
  EXPECT_FALSE(o.hid);
}

TEST(ProgramArgs, ReadsTheUsbDevice) {
  Options o;
  std::string error;
  // The ids are hexadecimal without a 0x prefix: 0203 means 0x0203, which is 515 in decimal.
  ASSERT_TRUE(ParseProgramArgs({"--hid", "--vid", "1a2b", "--pid", "0203", "--fault", "unplug:640"}, o, error))
      << error;
  EXPECT_TRUE(o.hid);
  EXPECT_EQ(o.vendorId, 0x1A2B);
  EXPECT_EQ(o.productId, 0x0203);
  EXPECT_EQ(o.faults.unplugAfterBytes, 640);
}

TEST(ProgramArgs, ReadsTheBluetoothPrinters) {
  Options o;
  std::string error;
  ASSERT_TRUE(ParseProgramArgs({"--bluetooth", "--controller", "hci1", "--controller", "hci2", "--name", "SHOP 7",
                                "--pin", "4321", "--fault", "unplug:6000"},
                               o, error))
      << error;
  EXPECT_TRUE(o.bluetooth);
  // --controller may be repeated, and the given order is kept.
  EXPECT_EQ(o.controllers, (std::vector<std::string>{"hci1", "hci2"}));
  EXPECT_EQ(o.btName, "SHOP 7");
  EXPECT_EQ(o.btPin, "4321");
  EXPECT_EQ(o.faults.unplugAfterBytes, 6000);
}

TEST(ProgramArgs, RefusesBadArguments) {
  // Some entries use valid words in a wrong combination: unplug:5 is accepted above next to --hid
  // or --bluetooth but not alone, and --hid excludes --bluetooth. As hexadecimal, 10000 is 65536,
  // one more than a 16-bit id can hold.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--baud", "12345"},
                                             {"--baud"},
                                             {"--state"},
                                             {"--fault", "loud"},
                                             {"--verbose"},
                                             {"--fault", "unplug:5"},
                                             {"--hid", "--vid", "0"},
                                             {"--hid", "--pid", "10000"},
                                             {"--hid", "--vid", "xyz"},
                                             {"--bluetooth"},
                                             {"--controller", "hci1"},
                                             {"--hid", "--bluetooth", "--controller", "hci1"},
                                             {"--name", "KELVANE"},
                                             {"--bluetooth", "--controller", "hci1", "--pin", ""}}) {
    Options o;
    std::string error;
    EXPECT_FALSE(ParseProgramArgs(args, o, error)) << args[0];
    // A refusal has to come with a message, whatever the cause.
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace quillon::sim
