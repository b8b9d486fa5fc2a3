// Where Tarnwell.ini is read on Windows: beside the .exe first, else %APPDATA%\quillon; and a
// file written on Chinese Windows (GBK) read through the system's code page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/AppConfig.h"
#include "base/PlatformPaths.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Makes missing parent folders first. Binary mode keeps the bytes as given; text mode would turn
// each \r\n into \r\r\n.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class WindowsConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied at once, since changing the environment may invalidate the pointer. If APPDATA was
    // unset the copy stays empty, and putting back an empty value removes the variable again.
    if (const char* appData = std::getenv("APPDATA")) savedAppData_ = appData;
    ASSERT_FALSE(fs::exists(ExecutableDir() / kConfigFileName)) << "a Tarnwell.ini beside the test program";
    appData_ = fs::temp_directory_path() /
               ("quillon-appdata-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Clears what an earlier run with the same seed may have left.
    fs::remove_all(appData_);
    _putenv_s("APPDATA", appData_.string().c_str());
  }
  void TearDown() override {
    _putenv_s("APPDATA", savedAppData_.c_str());
    fs::remove_all(appData_);
    fs::remove(ExecutableDir() / kConfigFileName);
    // The configuration is global, so values loaded by one test would otherwise carry over into
    // the next.
    g_appConfig = AppConfig{};
  }

  fs::path appData_;
  std::string savedAppData_;
};

TEST_F(WindowsConfig, UsersFileInAppDataIsReadWhenNoneIsBesideTheProgram) {
  WriteFile(appData_ / "quillon" / kConfigFileName, "[BT]\r\nDEV_NAME=WINPRN\r\nPAIR_PWD=9753\r\n");
  LoadAppConfig();
  EXPECT_EQ(g_appConfig.szBtDevName, "WINPRN");
  EXPECT_EQ(g_appConfig.szPairPin, "9753");
  EXPECT_EQ(g_appConfig.sourceFile, appData_ / "quillon" / kConfigFileName);
}

TEST_F(WindowsConfig, FileBesideTheProgramComesFirst) {
  WriteFile(appData_ / "quillon" / kConfigFileName, "[BT]\r\nDEV_NAME=WINPRN\r\n");
  // Both files name a device, so the result shows which one won. Section and key names are in
  // lower case here and must still match, and vid is read as hexadecimal.
  WriteFile(ExecutableDir() / kConfigFileName, "[usbset]\r\nvid=0x1a2b\r\n[bt]\r\ndev_name=BESIDE\r\n");
  LoadAppConfig();
  EXPECT_EQ(g_appConfig.szBtDevName, "BESIDE");
  EXPECT_EQ(g_appConfig.nVid, 0x1A2Bu);
}

TEST_F(WindowsConfig, GbkFileIsReadThroughTheSystemsCodePage) {
  // 打印机 ("printer") in GBK, as Notepad on a Chinese Windows saves it.
  WriteFile(appData_ / "quillon" / kConfigFileName, "[BT]\r\nDEV_NAME=\xB4\xF2\xD3\xA1\xBB\xFA\r\n");
  LoadAppConfig();
  // The same three characters in UTF-8: two bytes each in the file, three each here, so 6 bytes
  // become 9. This holds only where the system's code page decodes GBK.
  EXPECT_EQ(g_appConfig.szBtDevName, "\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA");
}

}  // namespace
}  // namespace quillon
