// Runs the tests inside a QCoreApplication, which socket notifiers and
// QProcess need.

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "tests/e2e/test_directory.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Qt (here and in the probes these tests start) would otherwise make
  // /tmp/runtime-$USER, which outlives the run.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(e2e::NewTestDirectory("runtime").string()));
  }
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
