#pragma once
// Qt wants a runtime directory; without XDG_RUNTIME_DIR it makes
// /tmp/runtime-$USER, which would outlive the run (and the test listing at
// build time). The test programs take one beside themselves, in the build
// tree.

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>

inline void UseRuntimeDirBesideTheProgram(const char* argv0) {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  namespace fs = std::filesystem;
  const fs::path runtime = fs::absolute(argv0).parent_path() / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
}
