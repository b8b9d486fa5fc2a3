// The configuration file: names without regard to case, trimmed values, capacities,
// hexadecimal IDs kept at 32 bits, defaults, GBK and UTF-16 text, files that cannot be one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/AppConfig.h"
#include "base/IniFile.h"

namespace quillon {
namespace {

class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("quillon-config-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    g_appConfig = AppConfig{};
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Write(const std::string& bytes) {
    const auto file = dir_ / kConfigFileName;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  std::filesystem::path dir_;
};

struct HexCase {
  const char* text;
  std::uint32_t value;
};

TEST(ParseHex32, ReadsLikeTheCLibraryAndKeeps32Bits) {
  const HexCase cases[] = {
      {"0x1a2b", 0x1A2B},
      {"1A2B", 0x1A2B},
      {"1A2BZ", 0x1A2B},
      {"", 0},
      {"  ff", 0xFF},
      {"zz", 0},
      {"0x", 0},
      {"10000", 0x10000},
      {"FFFFFFFF", 0xFFFFFFFF},
      {"123456789", 0xFFFFFFFF},  // past 32 bits the conversion saturates
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHex32(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(ConfigFile, MissingFileGivesEveryDefault) {
  std::string error;
  EXPECT_FALSE(LoadAppConfigFile(dir_ / "absent.ini", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(g_appConfig.nVid, 0u);
  EXPECT_EQ(g_appConfig.nPid, 0u);
  EXPECT_EQ(g_appConfig.szVidText, "0");
  EXPECT_EQ(g_appConfig.szBtDevName, "KELVANE");
  EXPECT_EQ(g_appConfig.szPairPin, kDefaultPairPin);
  EXPECT_EQ(g_appConfig.szHomePage, kDefaultHomePage);
}

TEST_F(ConfigFile, NamesMatchWithoutRegardToCaseAndValuesAreTrimmed) {
  const auto file = Write(
      "[usbset]\r\nvid =  0x1a2b \r\nPiD=0203\r\n[Title]\r\nHomePage= http://printer.test/ \r\n"
      "[bt]\r\ndev_name = Kelvane-2\r\npair_pwd=1234\r\n");
  EXPECT_TRUE(LoadAppConfigFile(file));
  EXPECT_EQ(g_appConfig.szVidText, "0x1a2b");
  EXPECT_EQ(g_appConfig.nVid, 0x1A2Bu);
  EXPECT_EQ(g_appConfig.nPid, 0x203u);
  EXPECT_EQ(g_appConfig.szHomePage, "http://printer.test/");
  EXPECT_EQ(g_appConfig.szBtDevName, "Kelvane-2");
  EXPECT_EQ(g_appConfig.szPairPin, "1234");
  EXPECT_EQ(g_appConfig.sourceFile, file);
}

TEST_F(ConfigFile, KeysAreIndependentAndOthersIgnored) {
  EXPECT_TRUE(LoadAppConfigFile(Write("[BT]\nPAIR_PWD=9876\n[OTHER]\nVID=55\n")));
  EXPECT_EQ(g_appConfig.szPairPin, "9876");
  EXPECT_EQ(g_appConfig.szBtDevName, "KELVANE");
  EXPECT_EQ(g_appConfig.nVid, 0u) << "VID outside [USBSET] is not the USB setting";
}

TEST_F(ConfigFile, LongValuesAreCutToTheirCapacity) {
  const std::string url(300, 'h');
  const std::string vid(30, '1');
  EXPECT_TRUE(LoadAppConfigFile(Write("[TITLE]\nHOMEPAGE=" + url + "\n[USBSET]\nVID=" + vid + "\n")));
  EXPECT_EQ(g_appConfig.szHomePage, std::string(255, 'h'));
  EXPECT_EQ(g_appConfig.szVidText, std::string(19, '1'));
}

TEST_F(ConfigFile, CutNeverSplitsACharacter) {
  // 127 two-byte characters are 254 bytes; one more would leave half a character at 255.
  std::string name;
  for (int i = 0; i < 130; ++i) name += "\xC3\xA9";  // é
  EXPECT_TRUE(LoadAppConfigFile(Write("[BT]\nDEV_NAME=" + name + "\n")));
  EXPECT_EQ(g_appConfig.szBtDevName.size(), 254u);
}

TEST_F(ConfigFile, GbkTextIsReadAsChinese) {
  // "打印机" (printer) in GBK, which is not valid UTF-8.
  EXPECT_TRUE(LoadAppConfigFile(Write("[BT]\nDEV_NAME=\xB4\xF2\xD3\xA1\xBB\xFA\n")));
  EXPECT_EQ(g_appConfig.szBtDevName, "打印机");
}

TEST_F(ConfigFile, Utf8TextStaysAsItIs) {
  EXPECT_TRUE(LoadAppConfigFile(Write("\xEF\xBB\xBF[BT]\nDEV_NAME=打印机\n")));
  EXPECT_EQ(g_appConfig.szBtDevName, "打印机");
}

// UTF-16 as Windows tools write it: Notepad's "Unicode" and PowerShell 5.1's ">" (little-endian
// with a byte-order mark), "Unicode big endian", and a file whose mark was lost.
std::string Utf16(const std::u16string& text, bool bigEndian, bool mark) {
  std::string bytes;
  auto put = [&](char16_t unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  };
  if (mark) put(u'\uFEFF');
  for (char16_t unit : text) put(unit);
  return bytes;
}

TEST_F(ConfigFile, Utf16TextIsDecoded) {
  // A Chinese name, and a character outside the 16-bit range (a surrogate pair: U+1F5A8, a printer).
  const std::u16string text = u"[USBSET]\r\nVID=1A2B\r\n[BT]\r\nDEV_NAME=打印机\U0001F5A8\r\nPAIR_PWD=4321\r\n";
  struct Case {
    const char* name;
    bool bigEndian, mark;
  };
  for (const Case c :
       {Case{"little-endian", false, true}, Case{"big-endian", true, true},
        Case{"little-endian without mark", false, false}, Case{"big-endian without mark", true, false}}) {
    SCOPED_TRACE(c.name);
    g_appConfig = AppConfig{};
    EXPECT_TRUE(LoadAppConfigFile(Write(Utf16(text, c.bigEndian, c.mark))));
    EXPECT_EQ(g_appConfig.nVid, 0x1A2Bu);
    EXPECT_EQ(g_appConfig.szBtDevName, "打印机\U0001F5A8");
    EXPECT_EQ(g_appConfig.szPairPin, "4321");
  }
}

TEST(IniFile, BrokenUtf16KeepsWhatCanBeRead) {
  // An unpaired surrogate and half a code unit at the end become U+FFFD; the rest is read.
  std::string bytes = Utf16(u"[BT]\nDEV_NAME=a", false, true);
  bytes += std::string("\x00\xD8", 2);  // a high surrogate, then no low one
  bytes += Utf16(u"b\n", false, false) + "x";
  const auto ini = IniFile::Parse(bytes);
  EXPECT_EQ(ini.Get("BT", "DEV_NAME").value_or(""), "a\uFFFDb");
}

// The configuration goes through the loader of printers' files: only a regular file of a
// configuration's size is read, and the reason for any other is told.
TEST_F(ConfigFile, WhatCannotBeAConfigurationIsRefusedWithItsReason) {
  const auto big = dir_ / "big.ini";
  std::ofstream(big).close();
  std::filesystem::resize_file(big, 64 * 1024 + 1);
  struct Case {
    std::filesystem::path file;
    std::string reason;
  };
  const Case cases[] = {
      {dir_, dir_.string() + " is not a regular file, so it cannot be a configuration file."},
      {"/dev/zero", "/dev/zero is not a regular file, so it cannot be a configuration file."},
      {big, big.string() + " has 65537 bytes, more than a configuration file can have (64 KiB at most)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    g_appConfig = AppConfig{};
    g_appConfig.szBtDevName = "stale";
    std::string error;
    EXPECT_FALSE(LoadAppConfigFile(c.file, &error));
    EXPECT_EQ(error, c.reason);
    EXPECT_EQ(g_appConfig.szBtDevName, kDefaultBtDevName);
  }
}

TEST_F(ConfigFile, UserConfigIsReadWhenNoneIsBesideTheProgram) {
  const auto xdg = dir_ / "xdg";
  std::filesystem::create_directories(xdg / "quillon");
  std::ofstream(xdg / "quillon" / kConfigFileName) << "[BT]\nDEV_NAME=FromHome\n";
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  EXPECT_EQ(LoadAppConfig(), 1);
  EXPECT_EQ(g_appConfig.szBtDevName, "FromHome");
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST(IniFile, MalformedLinesAreSkippedNotFatal) {
  const auto ini = IniFile::Parse("garbage\n[\n=novalue\n[BT\nDEV_NAME=x\n[BT]\nDEV_NAME=first\nDEV_NAME=second\n");
  EXPECT_EQ(ini.Get("bt", "dev_name").value_or(""), "first");
  EXPECT_FALSE(ini.Get("USBSET", "VID").has_value());
}

}  // namespace
}  // namespace quillon
