// Provisioning plans: steps in the file's order, the values every printer gets, and the
// refusal of a bad plan with its line before any printer is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../logo/LogoTestFiles.h"
#include "provision/Placeholders.h"
#include "provision/ProvisionPlan.h"

namespace quillon::provision {
namespace {

using test::TempDir;

// The temporary stream is closed at the end of the statement, so the text is on disk before a
// loader opens it. Binary mode keeps CR LF and other bytes as given.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Puts a set of good and bad input files into a temporary folder and writes the plan beside them,
// so that relative file names in a plan resolve there.
class PlanFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteBytes(dir_.File("lang.bin"), std::vector<std::uint8_t>(3000, 0x5A));
    test::WriteBytes(dir_.File("fw.bin"), {1, 2, 3});
    test::WriteBytes(dir_.File("empty.bin"), {});
    // A folder with a picture's name: its ending looks right, but it is not a regular file.
    std::filesystem::create_directory(dir_.File("folder.png"));
    // The picture is white except for its 8 leftmost columns, which fill exactly one byte of each
    // converted row.
    test::WriteBytes(dir_.File("shop.bmp"), test::MakeBmp24(384, 10, [](int x, int) {
                       return x < 8 ? test::Bgr{0, 0, 0} : test::Bgr{255, 255, 255};
                     }));
  }

  // Overwrites plan.ini and loads into the same plan_ and error_, so a test may call it several
  // times and sees the result of the last call.
  bool Load(const std::string& text) {
    WriteText(dir_.File("plan.ini"), text);
    return LoadPlan(dir_.File("plan.ini"), plan_, error_);
  }

  TempDir dir_;
  ProvisionPlan plan_;
  std::string error_;
};

TEST_F(PlanFiles, StepsComeInFileOrderWithTheirValuesAndFiles) {
  ASSERT_TRUE(
      Load("; shop plan\n"
           "[set]\n"
           "name = SHOP-{n:03}\n"
           "pin = 4321\n"
           "bold = on\n"
           "language = Latin\n"
           "[font]\n"
           "# relative to the plan\n"
           "file = lang.bin\n"
           "[logo]\n"
           "file = shop.bmp\n"
           "slot = 2\n"
           "[selftest]\n"
           "[logo]\n"
           "file = " +
           dir_.File("shop.bmp") + "\n"))
      << error_;
  // Must be an ASSERT, as the lines below index steps 0 to 4.
  ASSERT_EQ(plan_.steps.size(), 5u);
  const StepKind kinds[] = {StepKind::Set, StepKind::Font, StepKind::Logo, StepKind::SelfTest, StepKind::Logo};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(plan_.steps[i].kind, kinds[i]) << i;

  const PlanStep& set = plan_.steps[0];
  EXPECT_EQ(set.line, 2);
  EXPECT_FALSE(plan_.sameNameAllowed);
  // The plan keeps the placeholder as written; ValuesForPrinter expands it later for a given
  // printer.
  EXPECT_EQ(set.values.deviceName, "SHOP-{n:03}");
  EXPECT_TRUE(set.values.bold);
  EXPECT_EQ(set.values.languageIndex, 2);
  EXPECT_EQ(set.values.baudText, "115200");  // keys left out take the command line's defaults
  EXPECT_FALSE(set.values.reverse);

  const PlanStep& font = plan_.steps[1];
  ASSERT_TRUE(font.image);
  EXPECT_EQ(font.image->size(), 3000u);
  EXPECT_EQ(font.fileName, "lang.bin");

  const PlanStep& logo = plan_.steps[2];
  EXPECT_EQ(logo.slot, 2);
  ASSERT_TRUE(logo.image);
  // One bit per dot: 384 dots make 48 bytes a row, and 10 rows make 480 bytes.
  ASSERT_EQ(logo.image->size(), 48u * 10);
  EXPECT_EQ((*logo.image)[0], 0xFF);  // the black left edge, converted once at load
  EXPECT_EQ((*logo.image)[1], 0x00);
  // The second [logo] gives no slot, so it gets slot 1.
  EXPECT_EQ(plan_.steps[4].slot, 1);
}

TEST_F(PlanFiles, NameAndPinAreLeftAloneUnlessThePlanGivesThem) {
  ASSERT_TRUE(Load("[set]\nbold = on\n")) << error_;
  ParamValues values;
  std::string why;
  ASSERT_TRUE(ValuesForPrinter(plan_.steps[0], 7, "/dev/pts/3", values, why)) << why;
  // Empty means leave alone: the parameter run sends no name or PIN command for an empty text.
  EXPECT_EQ(values.deviceName, "");
  EXPECT_EQ(values.pin, "");
}

TEST_F(PlanFiles, EachPrinterGetsItsOwnNumberAndPort) {
  ASSERT_TRUE(Load("[set]\nname = SHOP-{n:03}\npin = {n}{n}\n")) << error_;
  ParamValues values;
  std::string why;
  ASSERT_TRUE(ValuesForPrinter(plan_.steps[0], 4, "/dev/pts/9", values, why)) << why;
  EXPECT_EQ(values.deviceName, "SHOP-004");
  // Each {n} is expanded by itself, so number 4 gives "44".
  EXPECT_EQ(values.pin, "44");
  // The width is a minimum, as in printf.
  ASSERT_TRUE(ValuesForPrinter(plan_.steps[0], 1234, "/dev/pts/9", values, why)) << why;
  EXPECT_EQ(values.deviceName, "SHOP-1234");
}

TEST_F(PlanFiles, CommentsAreLinesOfTheirOwnAndValuesKeepEveryCharacter) {
  // A ';' or '#' opens a comment only as the first character of a line, leading spaces aside.
  // Inside a value both are kept, as are bytes outside ASCII.
  ASSERT_TRUE(
      Load("# a comment\n"
           "  ; another\n"
           "[set]\n"
           "name = KIOSK #{n:03} ; \xe5\x8f\xb0\n"
           "pin = 12;34 #5\n"
           "same_name = on\n"))
      << error_;
  ParamValues values;
  std::string why;
  ASSERT_TRUE(ValuesForPrinter(plan_.steps[0], 7, "/dev/pts/3", values, why)) << why;
  EXPECT_EQ(values.deviceName, "KIOSK #007 ; \xe5\x8f\xb0");
  EXPECT_EQ(values.pin, "12;34 #5");
  // same_name is written inside [set] but ends up as a flag of the whole plan, not of the step.
  EXPECT_TRUE(plan_.sameNameAllowed);
}

TEST_F(PlanFiles, EveryErrorIsToldAtOnceInLineOrder) {
  EXPECT_FALSE(
      Load("[set]\n"                 // 1
           "bold = maybe\n"          // 2: a bad value
           "just words\n"            // 3: not an entry
           "[font]\n"                // 4
           "file = missing.bin\n"    // 5: no such file
           "[set] ; late comment\n"  // 6: text after the section
           "reverse = on\n"          // 7
           "reverse = off\n"         // 8: given twice
           "[logo]\n"                // 9
           "file = shop.bmp\n"       // 10
           "slot = 3\n"));           // 11: no such slot
  const std::string at = dir_.File("plan.ini") + ":";
  std::vector<std::string> lines;
  // Splits the error text into lines. min() turns npos into the text's size, so the last line
  // needs no newline; start then becomes size + 1 and ends the loop.
  for (std::size_t start = 0; start <= error_.size();) {
    const auto end = std::min(error_.find('\n', start), error_.size());
    lines.push_back(error_.substr(start, end - start));
    start = end + 1;
  }
  const std::vector<std::string> expected{at + "2: ", at + "3: ", at + "5: ", at + "6: ", at + "8: ", at + "11: "};
  ASSERT_EQ(lines.size(), expected.size()) << error_;
  // rfind with position 0 tests for a prefix: only the place of each error is compared here, not
  // its wording.
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
}

TEST_F(PlanFiles, AFileIsReadOnceHoweverManyStepsNameIt) {
  // Names one file in three ways: relative, with "./", and by its full path. Comparing the names
  // as written would not be enough to see that they are the same, and the sharing holds across
  // font and firmware steps.
  ASSERT_TRUE(
      Load("[font]\nfile = lang.bin\n[firmware]\nfile = ./lang.bin\n[font]\nfile = " + dir_.File("lang.bin") + "\n"))
      << error_;
  ASSERT_EQ(plan_.steps.size(), 3u);
  ASSERT_TRUE(plan_.steps[0].image);
  EXPECT_EQ(plan_.steps[0].image, plan_.steps[1].image);
  EXPECT_EQ(plan_.steps[0].image, plan_.steps[2].image);
}

struct BadPlan {
  const char* text;
  // 0 stands for a fault that belongs to no single line, such as a plan without steps.
  int line;
  const char* reason;
};

class BadPlans : public PlanFiles, public ::testing::WithParamInterface<BadPlan> {};

TEST_P(BadPlans, AreRefusedWithTheLineAndTheReason) {
  EXPECT_FALSE(Load(GetParam().text));
  const std::string where =
      dir_.File("plan.ini") + (GetParam().line ? ":" + std::to_string(GetParam().line) : "") + ": ";
  EXPECT_EQ(error_.rfind(where, 0), 0u) << error_;
  EXPECT_NE(error_.find(GetParam().reason), std::string::npos) << error_;
}

INSTANTIATE_TEST_SUITE_P(
    Plans, BadPlans,
    ::testing::Values(
        BadPlan{"", 0, "holds no step"}, BadPlan{"; only a comment\n", 0, "holds no step"},
        BadPlan{"name = X\n[set]\n", 1, "before the first [section]"},
        BadPlan{"[set]\nbold = on\n[flash]\n", 3, "unknown step [flash]"},
        BadPlan{"[set]\ncolour = red\n", 2, "has no key 'colour'"}, BadPlan{"[set]\nbold = yes\n", 2, "on or off"},
        BadPlan{"[set]\nnew_baud = 12345\n", 2, "9600"}, BadPlan{"[set]\nlanguage = Klingon\n", 2, "Latin"},
        BadPlan{"[set]\nfont = 10x20\n", 2, "12x24 or 8x16"},
        BadPlan{"[set]\nbold = on\nbold = off\n", 3, "given twice"},
        BadPlan{"[set]\nname = SHOP-{x}\n", 2, "unknown placeholder {x}"},
        BadPlan{"[set]\nname = SHOP-{n\n", 2, "without its '}'"},
        BadPlan{"[set]\npin = 12345678901234567\n", 2, "16 characters"}, BadPlan{"[set\nbold = on\n", 1, "closing ']'"},
        BadPlan{"[set]\njust words\n", 2, "expected 'key = value'"}, BadPlan{"[font]\n", 1, "needs file"},
        BadPlan{"[font]\nfile = missing.bin\n", 2, "cannot be opened"},
        BadPlan{"[firmware]\nfile = empty.bin\n", 2, "empty.bin: is empty, so it cannot be a firmware image."},
        BadPlan{"[font]\nfile = /dev/zero\n", 2, "is not a regular file, so it cannot be a language pack."},
        BadPlan{"[logo]\nfile = folder.png\n", 2, "is not a regular file, so it cannot be a logo picture."},
        BadPlan{"[set]\nbold = on\n[font]\nfile = la\x01ng.bin\n", 4, "control"},
        BadPlan{"[font]\nfile = lang-{n}.bin\n", 2, "name and pin only"},
        BadPlan{"[logo]\nfile = lang.bin\n", 2, "lang.bin"},
        BadPlan{"[logo]\nfile = shop.bmp\nslot = 3\n", 3, "1 or 2"},
        BadPlan{"[selftest]\nfile = x\n", 2, "has no key 'file'"},
        BadPlan{"[ledger]\nknown = refuse\n", 0, "holds no step"},
        BadPlan{"[selftest]\n[ledger]\nknown = skip\n", 3, "expected renumber or refuse"},
        BadPlan{"[selftest]\n[ledger]\nnumbers = new\n", 3, "[ledger] has no key 'numbers'"},
        // A refused name or PIN is blamed on its own line, whichever comes first.
        BadPlan{"[set]\nname = SHOP\npin = 12\x01"
                "4\n",
                3, "control"},
        BadPlan{"[set]\npin = 1234\nname = SH\x01OP\n", 3, "control"},
        BadPlan{"[set]\nname = SHOP\npin = {x}\n", 3, "unknown placeholder {x}"},
        BadPlan{"[pairing]\npin = 0000\n", 0, "holds no step"},
        BadPlan{"[selftest]\n[pairing]\nprinter = 1234\n", 3, "[pairing] has no key 'printer'"},
        BadPlan{"[selftest]\n[pairing]\n00:1b:35:0a:bc = 1234\n", 3, "a Bluetooth address such as"},
        BadPlan{"[selftest]\n[pairing]\npin =\n", 3, "expected the PIN"},
        BadPlan{"[selftest]\n[pairing]\n00:1b:35:0a:bc:de = 12345678901234567\n", 3, "16 characters"},
        BadPlan{"[selftest]\n[pairing]\npin = 12\x7f"
                "4\n",
                3, "control"},
        BadPlan{"[selftest]\n[pairing]\npin = {n:04}\n", 3, "placeholders such as {n} belong in [set]"},
        BadPlan{"[selftest]\n[pairing]\n00:1b:35:0a:bc:de = 1\n00:1B:35:0A:BC:DE = 2\n", 4, "given twice"}));

// [pairing] is no step: the PIN each Bluetooth printer is paired with, its own where the plan
// names its address, else the plan's pin, else the configured one.
TEST_F(PlanFiles, EachBluetoothPrinterIsPairedWithThePinThePlanGivesIt) {
  // The number is the address read as hex without its colons: 00:1b:35:0a:bc:de becomes
  // 0x001b350abcde.
  const std::uint64_t own = 0x001b350abcdeull;
  const std::uint64_t other = 0x001b350abcdfull;
  // Captures this and so reads plan_ when it is called; the same lambda thus answers for whichever
  // plan was loaded last.
  auto pinFor = [this](std::optional<std::uint64_t> address) {
    LinkAddress at;
    at.kind = PORT_BT;
    at.btAddress = address;
    return LinkSettingsFor(plan_, at, 9600).pairPin;
  };
  ASSERT_TRUE(Load("[selftest]\n")) << error_;
  EXPECT_EQ(pinFor(own), kDefaultPairPin);
  // The plan writes the address in capitals, but the lookup goes by number, so letter case makes
  // no difference.
  ASSERT_TRUE(Load("[selftest]\n[pairing]\n00:1B:35:0A:BC:DE = Ab12\n")) << error_;
  EXPECT_EQ(pinFor(own), "Ab12");
  EXPECT_EQ(pinFor(other), kDefaultPairPin);
  EXPECT_EQ(pinFor(std::nullopt), kDefaultPairPin) << "a printer found by name has no address to look up";
  // Here the general pin comes first and the section stands before the only step. Neither may
  // matter: the printer's own entry still wins, and the other address gets 9999 instead of the
  // default.
  ASSERT_TRUE(Load("[pairing]\npin = 9999\n00:1b:35:0a:bc:de = Ab12\n[selftest]\n")) << error_;
  EXPECT_EQ(pinFor(own), "Ab12");
  EXPECT_EQ(pinFor(other), "9999");
  ASSERT_EQ(plan_.steps.size(), 1u);
  // A serial printer's settings carry its rate; the PIN is never its business.
  LinkAddress serial;
  serial.path = "/dev/ttyUSB0";
  EXPECT_EQ(LinkSettingsFor(plan_, serial, 9600).baud, 9600u);
}

// [ledger] is no step: it says what becomes of a printer the ledger has seen, wherever it stands.
TEST_F(PlanFiles, APrinterSeenBeforeIsRenumberedUnlessTheLedgerSectionRefusesIt) {
  const struct {
    const char* text;
    bool refuse;
  } cases[] = {
      {"[ledger]\nknown = refuse\n[selftest]\n", true},
      {"[selftest]\n", false},
      {"[selftest]\n[ledger]\nknown = refuse\n", true},
      {"[selftest]\n[ledger]\nknown = renumber\n", false},
  };
  // The cases share one plan_, and the second comes right after one that refuses known printers. A
  // load that left old values in place would keep refuseKnown true there, or pile up steps beyond
  // one.
  for (const auto& c : cases) {
    ASSERT_TRUE(Load(c.text)) << c.text << error_;
    EXPECT_EQ(plan_.refuseKnown, c.refuse) << c.text;
    ASSERT_EQ(plan_.steps.size(), 1u) << c.text;
    EXPECT_EQ(plan_.steps[0].kind, StepKind::SelfTest);
  }
}

// A list of names as a spreadsheet saves it: a header, a byte order mark, CR LF, quotes.
TEST_F(PlanFiles, NamesComeFromAListByNumber) {
  // The blank line is passed over, and so are the spaces around 8 and before its quoted name.
  // Inside the quotes a comma belongs to the name and a doubled quote stands for one, which gives:
  // KIOSK, "west" #8.
  WriteText(dir_.File("names.csv"),
            "\xEF\xBB\xBFnumber,name\r\n7,KIOSK east\r\n\r\n 8 , \"KIOSK, \"\"west\"\" #8\"\r\n9,\xe5\x8f\xb0-9\r\n");
  ASSERT_TRUE(Load("[set]\nnames = names.csv\npin = {n}{n}\n")) << error_;
  const struct {
    int number;
    const char* name;  // null: refused
  } cases[] = {{7, "KIOSK east"}, {8, "KIOSK, \"west\" #8"}, {9, "\xe5\x8f\xb0-9"}, {10, nullptr}};
  for (const auto& c : cases) {
    ParamValues values;
    std::string why;
    // Names are looked up by the printer's number, not by row. A number missing from the list is
    // no fault of the plan: loading succeeds, and only that printer is refused.
    const bool ok = ValuesForPrinter(plan_.steps[0], c.number, "/dev/pts/1", values, why);
    if (!c.name) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(why, "name: number 10 has no name in names.csv");
      // A refused printer has no values to compare.
      continue;
    }
    ASSERT_TRUE(ok) << why;
    EXPECT_EQ(values.deviceName, c.name);
    // The same number fills the PIN's placeholders, so printer 8 gets "88" next to its name from
    // the list.
    EXPECT_EQ(values.pin, std::to_string(c.number) + std::to_string(c.number));
  }
}

// Every fault of the list at once, with its own line, among the plan's other errors.
TEST_F(PlanFiles, AListWithRepeatsOrFaultsIsRefusedWithEveryLine) {
  // Rows 1 and 2 are good, and each row after them has a fault of its own. The "x" on row 5 is an
  // error, although the list in the test above may open with a header that holds no number.
  WriteText(dir_.File("names.csv"),
            "1,SHOP-A\n"
            "2,SHOP-B\n"
            "1,SHOP-C\n"
            "3,SHOP-A\n"
            "x,SHOP-D\n"
            "4\n"
            "5,\"SHOP-E\n"
            "6,\n"
            "7,SHOP\x01G\n");
  EXPECT_FALSE(Load("[set]\nnames = names.csv\nbold = maybe\n"));
  const std::string list = dir_.File("names.csv");
  const std::string plan = dir_.File("plan.ini");
  const std::string expected[] = {
      plan + ":2: " + list + ":3: number 1 is given on line 1 already",
      plan + ":2: " + list + ":4: the name \"SHOP-A\" is given on line 1 already",
      plan + ":2: " + list + ":5: \"x\" is no printer number (1 to 999999999)",
      plan + ":2: " + list + ":6: expected NUMBER,NAME",
      plan + ":2: " + list + ":7: a quoted name must end with its closing quote",
      plan + ":2: " + list + ":8: no name for number 6",
      plan + ":2: " + list + ":9: ",
      plan + ":3: bold = \"maybe\": expected on or off",
  };
  std::vector<std::string> lines;
  // Counts lines up to and including the text's end, so a stray newline at the end would appear as
  // an extra empty line and fail the size check.
  for (std::size_t at = 0; at <= error_.size();) {
    const auto end = std::min(error_.find('\n', at), error_.size());
    lines.push_back(error_.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), std::size(expected)) << error_;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];

  // The list is now free of faults, so the clash of name and names is the only error left.
  WriteText(dir_.File("names.csv"), "1,SHOP-A\n");
  EXPECT_FALSE(Load("[set]\nname = SHOP-{n}\nnames = names.csv\n"));
  // Compared whole: there is one error, and it is blamed on the later of the two keys.
  EXPECT_EQ(error_, plan + ":3: give name or names, not both");
  // A list without any row is refused when the plan loads, not when the first printer asks for its
  // name.
  WriteText(dir_.File("names.csv"), "");
  EXPECT_FALSE(Load("[set]\nnames = names.csv\n"));
  EXPECT_NE(error_.find("empty"), std::string::npos) << error_;
}

TEST_F(PlanFiles, AMissingPlanIsRefused) {
  EXPECT_FALSE(LoadPlan(dir_.File("none.ini"), plan_, error_));
  EXPECT_NE(error_.find("cannot be opened"), std::string::npos) << error_;
}

TEST_F(PlanFiles, APlanThatIsNoFileIsRefused) {
  // /dev/zero opens without trouble but has no end, so the kind of file has to be checked before
  // its content is read.
  EXPECT_FALSE(LoadPlan("/dev/zero", plan_, error_));
  EXPECT_EQ(error_, "/dev/zero: is not a regular file, so it cannot be a provisioning plan.");
}

struct Expansion {
  const char* text;
  int number;
  const char* expanded;  // null: refused
};

class Placeholders : public ::testing::TestWithParam<Expansion> {};

TEST_P(Placeholders, ExpandForOnePrinter) {
  std::string out;
  std::string error;
  // The port is the same for all cases, so the expected texts can spell it out.
  const bool ok = ExpandPlaceholders(GetParam().text, GetParam().number, "/dev/pts/4", out, error);
  if (GetParam().expanded) {
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(out, GetParam().expanded);
  } else {
    EXPECT_FALSE(ok) << out;
    // A refusal must come with a reason for the user.
    EXPECT_FALSE(error.empty());
  }
}

// A width is a zero and one digit from 1 to 9, so {n:3}, {n:00} and {n:010} are refused. It is a
// minimum: 2147483647, the largest 32-bit int, has ten digits and is printed in full under {n:09}.
// Doubled braces give a literal brace, while a single one without its partner is refused, as is
// {N}.
INSTANTIATE_TEST_SUITE_P(Texts, Placeholders,
                         ::testing::Values(Expansion{"SHOP-{n}", 7, "SHOP-7"}, Expansion{"SHOP-{n:03}", 7, "SHOP-007"},
                                           Expansion{"SHOP-{n:03}", 999, "SHOP-999"},
                                           Expansion{"SHOP-{n:03}", 1234, "SHOP-1234"},
                                           Expansion{"{n:09}", 2147483647, "2147483647"}, Expansion{"{n:01}", 0, "0"},
                                           Expansion{"at {port}", 1, "at /dev/pts/4"}, Expansion{"{{n}}", 1, "{n}"},
                                           Expansion{"plain", 1, "plain"}, Expansion{"{n:3}", 1, nullptr},
                                           Expansion{"{n:00}", 1, nullptr}, Expansion{"{n:010}", 1, nullptr},
                                           Expansion{"{N}", 1, nullptr}, Expansion{"a}b", 1, nullptr},
                                           Expansion{"{", 1, nullptr}));

TEST(PlaceholderUse, OnlyTextsThatDifferBetweenPrintersVary) {
  EXPECT_TRUE(VariesPerPrinter("SHOP-{n}"));
  EXPECT_TRUE(VariesPerPrinter("{port}"));
  EXPECT_FALSE(VariesPerPrinter("SHOP"));
  // Doubled braces expand to the plain text "{n}", which is the same for all printers.
  EXPECT_FALSE(VariesPerPrinter("{{n}}"));
}

}  // namespace
}  // namespace quillon::provision
