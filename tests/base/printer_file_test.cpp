// Files handed over for a printer: what is loaded, and what is refused before it takes memory
// or blocks (a device, a pipe, a folder, a file too large for its kind, an empty firmware).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/PrinterFile.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

class PrinterFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quillon-file-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file of `size` bytes; past a few KiB sparse, so a gigabyte costs no disk.
  fs::path File(const std::string& name, std::uint64_t size) {
    const fs::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(size, 4096); ++i) out.put(static_cast<char>(i * 13 + 1));
    out.close();
    fs::resize_file(path, size);
    return path;
  }

  fs::path dir_;
};

TEST_F(PrinterFileTest, EachKindLoadsUpToItsBoundAndRefusesBeyond) {
  struct Case {
    PrinterFileKind kind;
    std::uint64_t bound;
    const char* tooLarge;  // the reason's end for a file one byte over
  };
  const Case cases[] = {
      {PrinterFileKind::LangPack, 16ull << 20, "more than a language pack can have (16 MiB at most)."},
      {PrinterFileKind::Firmware, 8ull << 20, "more than a firmware image can have (8 MiB at most)."},
      {PrinterFileKind::LogoPicture, 256ull << 20, "more than a logo picture can have (256 MiB at most)."},
      {PrinterFileKind::Config, 64ull << 10, "more than a configuration file can have (64 KiB at most)."},
      {PrinterFileKind::Plan, 64ull << 10, "more than a provisioning plan can have (64 KiB at most)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tooLarge);
    EXPECT_EQ(MaxPrinterFileBytes(c.kind), c.bound);
    const fs::path fits = File("fits", c.bound);
    EXPECT_TRUE(CheckPrinterFile(fits, c.kind).ok());

    const fs::path over = File("over", c.bound + 1);
    std::vector<std::uint8_t> bytes{1, 2, 3};
    const PrinterFileResult refused = LoadPrinterFile(over, c.kind, bytes);
    EXPECT_EQ(refused.status, PrinterFileStatus::TooLarge);
    EXPECT_EQ(refused.reason, over.string() + " has " + std::to_string(c.bound + 1) + " bytes, " + c.tooLarge);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  }
  // Loaded whole, byte for byte, where the bound allows a quick read.
  const fs::path config = File("fits.ini", 64 << 10);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(LoadPrinterFile(config, PrinterFileKind::Config, bytes).ok());
  ASSERT_EQ(bytes.size(), 64u << 10);
  EXPECT_EQ(bytes[4095], static_cast<std::uint8_t>(4095 * 13 + 1));
  EXPECT_EQ(bytes.back(), 0);
}

TEST_F(PrinterFileTest, AGigabyteFirmwareIsRefusedBeforeItIsRead) {
  const fs::path huge = File("huge.bin", 1ull << 30);
  std::vector<std::uint8_t> bytes;
  const PrinterFileResult r = LoadPrinterFile(huge, PrinterFileKind::Firmware, bytes);
  EXPECT_EQ(r.status, PrinterFileStatus::TooLarge);
  EXPECT_EQ(bytes.capacity(), 0u);
}

TEST_F(PrinterFileTest, WhatIsNoRegularFileIsRefusedWithoutBeingRead) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // opening it would wait for a writer for ever
  for (const fs::path& path : {fs::path("/dev/zero"), fs::path(dir_), fifo}) {
    SCOPED_TRACE(path);
    std::vector<std::uint8_t> bytes;
    const PrinterFileResult r = LoadPrinterFile(path, PrinterFileKind::LangPack, bytes);
    EXPECT_EQ(r.status, PrinterFileStatus::NotRegular);
    EXPECT_EQ(r.reason, path.string() + " is not a regular file, so it cannot be a language pack.");
    EXPECT_EQ(PrinterFileRefusal(path, PrinterFileKind::LogoPicture),
              path.string() + " is not a regular file, so it cannot be a logo picture.");
  }
}

TEST_F(PrinterFileTest, OnlyFirmwareMustHoldAByte) {
  const fs::path empty = File("empty.bin", 0);
  std::vector<std::uint8_t> bytes{9};
  const PrinterFileResult firmware = LoadPrinterFile(empty, PrinterFileKind::Firmware, bytes);
  EXPECT_EQ(firmware.status, PrinterFileStatus::Empty);
  EXPECT_EQ(firmware.reason, empty.string() + " is empty, so it cannot be a firmware image.");
  EXPECT_EQ(bytes, std::vector<std::uint8_t>{9});
  // An empty language pack is one end-marker block, and an empty configuration all defaults.
  for (PrinterFileKind kind : {PrinterFileKind::LangPack, PrinterFileKind::Config}) {
    ASSERT_TRUE(LoadPrinterFile(empty, kind, bytes).ok());
    EXPECT_TRUE(bytes.empty());
  }
}

TEST_F(PrinterFileTest, MissingOrShortFilesAreTold) {
  std::vector<std::uint8_t> bytes;
  const PrinterFileResult missing = LoadPrinterFile(dir_ / "gone.bin", PrinterFileKind::LangPack, bytes);
  EXPECT_EQ(missing.status, PrinterFileStatus::CannotOpen);
  EXPECT_EQ(missing.reason, "cannot open " + (dir_ / "gone.bin").string());
  // A missing picture is left to the picture reader's own words.
  EXPECT_EQ(PrinterFileRefusal(dir_ / "gone.png", PrinterFileKind::LogoPicture), "");
  // sysfs gives a page as the size and yields a few bytes.
  const fs::path shortFile = "/sys/kernel/uevent_seqnum";
  if (fs::exists(shortFile)) {
    EXPECT_EQ(LoadPrinterFile(shortFile, PrinterFileKind::LangPack, bytes).status, PrinterFileStatus::CannotRead);
  }
}

}  // namespace
}  // namespace quillon
