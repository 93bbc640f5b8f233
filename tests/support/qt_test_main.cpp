// main() for test binaries that use Qt widgets or draw text: a QApplication must exist, and a
// real font must be installed because Qt silently draws nothing without one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))) {
    std::fprintf(stderr, "test setup: the font DejaVu Sans is not installed (fonts-dejavu-core)\n");
    return 2;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
