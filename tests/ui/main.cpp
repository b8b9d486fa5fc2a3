// The desktop tests need a QApplication; widgets run offscreen unless told otherwise.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdio>
#include <fstream>
#include <string>

#include "ports/serial/ComPortList.h"

int main(int argc, char** argv) {
  // A configuration file of the user running the tests must not leak into them.
  char configHome[] = "/tmp/quillon-ui-test-XXXXXX";
  const bool haveHome = mkdtemp(configHome) != nullptr;
  if (haveHome) setenv("XDG_CONFIG_HOME", configHome, 1);
  // Offscreen, the windows meet the smallest screen they must fit: 1280 x 800.
  const std::string screenFile = std::string(configHome) + "/screen.json";
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (haveHome && (platform.isEmpty() || platform == "offscreen")) {
    std::ofstream(screenFile) << R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1280, "height": 800,)"
                              << R"( "logicalDpi": 96, "logicalBpp": 32}]})";
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screenFile).c_str());
  } else if (platform.isEmpty()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The port list may read what sysfs says of a ttyS port, but a test never opens one.
  quillon::SetUartTypeReader(
      [](const std::string& sysPath, const std::string&) { return quillon::ReadUartType(sysPath, ""); });
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::remove(screenFile.c_str());
  rmdir(configHome);
  return result;
}
