// Runs the tests inside a QApplication on the offscreen platform, under the
// user's locale, in the application font and with the window's accessible
// interfaces, as the program would be.

#include <QApplication>

#include <gtest/gtest.h>

#include "tests/window/qt_runtime_dir.h"
#include "window/accessibility.h"
#include "window/form_builder.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  UseRuntimeDirBesideTheProgram(argv[0]);
  QApplication app(argc, argv);
  // As the program sets them.
  QApplication::setFont(form::BaseFont());
  form::InstallAccessibleFactories();
  return RUN_ALL_TESTS();
}
