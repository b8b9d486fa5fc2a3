// Text at the Windows boundary: names and the system's messages cross in UTF-16 and are UTF-8
// inside, whatever the ANSI code page. run_wine_tests.sh runs these with a Western (1252) and
// a Chinese (936) one; a narrow call fails on one of them or on both.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/FileNames.h"
#include "base/IniFile.h"
#include "base/SystemError.h"
#include "logo/FileBytes.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

TEST(WindowsText, RunsOnTheCodePageTheScriptChose) {
  const char* expected = std::getenv("QUILLON_TEST_ACP");
  if (!expected) GTEST_SKIP() << "QUILLON_TEST_ACP names the ANSI code page the run is meant to have";
  EXPECT_EQ(::GetACP(), static_cast<UINT>(std::atoi(expected)));
}

struct Name {
  const char* utf8;
  const wchar_t* wide;
};

// Chinese (beyond 1252), Latin-1 and an en dash (beyond 936's single bytes, and 1252 has no
// U+2013 in the same place), and a character outside the Basic Multilingual Plane.
const Name kNames[] = {
    {"字库.bin", L"字库.bin"},
    {"Café – copy.bmp", L"Café – copy.bmp"},
    {"𝄞 score.ini", L"𝄞 score.ini"},
};

class WindowsFileName : public ::testing::TestWithParam<Name> {
 protected:
  void SetUp() override {
    folderWide_ = fs::temp_directory_path().wstring() + L"\\quillon-names-" + std::to_wstring(::GetCurrentProcessId()) +
                  L"-打印机 – Café";
    fs::remove_all(folderWide_);
    ASSERT_TRUE(fs::create_directories(fs::path(folderWide_)));
    folder_ = Utf8FromPath(fs::path(folderWide_));
  }
  void TearDown() override { fs::remove_all(folderWide_); }

  std::string File() const { return folder_ + "\\" + GetParam().utf8; }
  std::wstring FileWide() const { return folderWide_ + L"\\" + GetParam().wide; }

  std::wstring folderWide_;
  std::string folder_;
};

TEST_P(WindowsFileName, EveryOpenReachesTheFileTheNameSays) {
  const std::string content = "[BT]\r\nDEV_NAME=X\r\n";
  {
    std::ofstream out = OpenForWriting(File());
    ASSERT_TRUE(out) << File();
    out << content;
  }
  // The system holds the file under the wide name, not under some code page's reading of it.
  ASSERT_NE(::GetFileAttributesW(FileWide().c_str()), INVALID_FILE_ATTRIBUTES);

  std::ifstream in = OpenForReading(File());
  ASSERT_TRUE(in);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), content);

  std::FILE* file = OpenFile(File(), "rb");
  ASSERT_NE(file, nullptr);
  char head[5] = {};
  EXPECT_EQ(std::fread(head, 1, 4, file), 4u);
  std::fclose(file);
  EXPECT_STREQ(head, "[BT]");

  FileBytes bytes;
  EXPECT_EQ(bytes.Open(File()), "");
  EXPECT_EQ(bytes.Bytes().size(), content.size());

  const auto ini = IniFile::Load(PathFromUtf8(File()));
  ASSERT_TRUE(ini.has_value());
  EXPECT_EQ(ini->Get("bt", "dev_name"), "X");

  EXPECT_EQ(Utf8FileName(File()), GetParam().utf8);
  EXPECT_EQ(Utf8FromPath(fs::path(FileWide())), File());
}

INSTANTIATE_TEST_SUITE_P(Names, WindowsFileName, ::testing::ValuesIn(kNames));

TEST(WindowsText, SystemMessagesAreUtf8) {
  // In the system's own language: Chinese under 936, where a narrow call answers in GBK.
  for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_SEM_TIMEOUT}) {
    SCOPED_TRACE(code);
    const std::string text = SystemErrorText(code);
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(IsValidUtf8(text)) << text;
    EXPECT_NE(text.back(), '\n');
  }
}

}  // namespace
}  // namespace quillon
