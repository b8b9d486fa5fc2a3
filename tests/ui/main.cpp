// The desktop tests need a QApplication; widgets run offscreen unless told otherwise.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <string>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A configuration file of the user running the tests must not leak into them.
  char configHome[] = "/tmp/quillon-ui-test-XXXXXX";
  if (mkdtemp(configHome)) setenv("XDG_CONFIG_HOME", configHome, 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  rmdir(configHome);
  return result;
}
