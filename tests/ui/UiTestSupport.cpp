/*
 * Writes a test's configuration text into the fixture's temporary directory and returns the path.
 */
#include "tests/ui/UiTestSupport.h"

#include <fstream>

namespace quillon::test {

std::string WindowTest::WriteConfig(const std::string& text) {
  const std::string path = dir.filePath(QStringLiteral("Tarnwell.ini")).toStdString();
  std::ofstream(path) << text;
  return path;
}

}  // namespace quillon::test
