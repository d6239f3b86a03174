// Removes what a test process leaves once it has gone, however it went: its
// directory, and the lock file and socket of each of its X servers that was
// killed outright. Started by the test process (test_directory.cpp), outside
// its process tree; reads the X servers to watch from stdin until the test
// process has ended and so closed the other end.
// Usage: test_janitor DIRECTORY

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/test_directory.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: test_janitor DIRECTORY\n";
    return 2;
  }
  struct Server {
    pid_t pid;
    int number;
    e2e::XSocketFile socket;
  };
  std::vector<Server> servers;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string kind;
    Server server{};
    if (words >> kind >> server.pid >> server.number && kind == "X") {
      words >> server.socket.inode >> server.socket.changed;
      servers.push_back(server);
    }
  }

  // The test's servers get SIGTERM as it goes and tidy up themselves; those
  // killed with it (by ctest) cannot.
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (const auto& [pid, number, socket] : servers) {
    while (!e2e::ClearDeadXServer(pid, number, socket) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
  }
  // A test that ended well has emptied its directory. Otherwise a daemon of
  // it that is still ending may write there once more.
  const std::filesystem::path directory = argv[1];
  std::error_code ignored;
  for (int round = 0; round < 5 && std::filesystem::exists(directory, ignored); ++round) {
    if (round > 0) std::this_thread::sleep_for(200ms);
    if (std::filesystem::is_empty(directory, ignored)) {
      std::filesystem::remove(directory, ignored);
      if (round == 0) break;
      continue;
    }
    std::filesystem::remove_all(directory, ignored);
  }
  return 0;
}
