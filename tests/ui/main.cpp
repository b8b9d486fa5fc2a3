// The desktop tests need a QApplication; widgets run offscreen unless told otherwise.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <string>

#include "ports/ComPortList.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A configuration file of the user running the tests must not leak into them.
  char configHome[] = "/tmp/quillon-ui-test-XXXXXX";
  if (mkdtemp(configHome)) setenv("XDG_CONFIG_HOME", configHome, 1);
  // The port list may read what sysfs says of a ttyS port, but a test never opens one.
  quillon::SetUartTypeReader([](const std::string& sysPath, const std::string&) { return quillon::ReadUartType(sysPath, ""); });
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  rmdir(configHome);
  return result;
}
