// Runs the tests inside a QApplication on the offscreen platform, under the
// user's locale and in the application font, as the program would be.

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>

#include "window/form_builder.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Without a runtime directory Qt makes /tmp/runtime-$USER, which would
  // outlive the run; this one lies beside the test program, in the build tree.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    namespace fs = std::filesystem;
    const fs::path runtime = fs::absolute(argv[0]).parent_path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
  }
  QApplication app(argc, argv);
  QApplication::setFont(form::BaseFont());  // as the program sets it
  return RUN_ALL_TESTS();
}
