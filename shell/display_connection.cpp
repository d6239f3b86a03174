/*
 * Picks the first usable platform from a list of candidates by probing them in order.
 * ChooseDisplay takes the list from Candidates, hands X11 and Wayland entries to TryX11 and
 * TryWayland, and reads an empty string as success; failures are gathered into one error line. The
 * X connection that succeeds is kept in the result, whereas the Wayland socket is closed again.
 * DisplayDeadline bounds the X attempt with SIGALRM and passes its text to the signal handler
 * through file-level variables.
 */
#include "shell/display_connection.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <xcb/xcb.h>

namespace shell {

void XcbDisconnect::operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }

namespace {

// Enough for any display name a user could mean.
char deadlineLine[1024];
std::size_t deadlineLength = 0;
// The SIGALRM handling found by the constructor, put back by the destructor.
struct sigaction beforeDeadline {};

// Runs as a signal handler, possibly in the middle of a libxcb call, so it uses only write and
// _exit, which are async-signal-safe; the text has to be ready beforehand.
void OnDeadline(int) {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, deadlineLine, deadlineLength);
  ::_exit(1);
}

// An unset variable and an empty one look the same to the callers.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// A socket that takes the connection and never answers would keep
// xcb_connect waiting for ever.
constexpr unsigned kConnectSeconds = 5;

// Empty when connected (and `choice` filled), else what went wrong.
std::string TryX11(DisplayChoice& choice) {
  const std::string name = Env("DISPLAY");
  if (name.empty()) return "к дисплею X11: не задана переменная DISPLAY";
  int screen = 0;
  XcbConnection connection;
  {
    // The inner block ends the deadline as soon as xcb_connect returns. If it runs out, the whole
    // program exits, so no later candidate is tried.
    const DisplayDeadline deadline(kConnectSeconds, kCannotConnect + UnreachableX11(name));
    connection.reset(xcb_connect(name.c_str(), &screen));
  }
  const std::string where = "к дисплею " + Quoted(name) + ": ";
  // xcb_connect returns a connection object even on failure, so the error code decides; on the
  // failing branches the smart pointer releases it.
  switch (xcb_connection_has_error(connection.get())) {
    case 0:
      choice.x11 = std::move(connection);
      choice.screen = screen;
      return {};
    case XCB_CONN_CLOSED_PARSE_ERR:
      return where + "неверное имя дисплея";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return where + "на дисплее нет такого экрана";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return where + "не хватает памяти";
    default:
      return UnreachableX11(name);
  }
}

std::string TryWayland(const std::string& plugin) {
  // Qt finds its plugins elsewhere only when told to; then it is trusted.
  if (Env("QT_PLUGIN_PATH").empty() && Env("QT_QPA_PLATFORM_PLUGIN_PATH").empty()) {
    // Plain "wayland" looks for libqwayland-generic.so, "wayland-egl" for libqwayland-egl.so.
    const QString file = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libq") +
                         QString::fromStdString(plugin == "wayland" ? "wayland-generic" : plugin) +
                         QStringLiteral(".so");
    if (!QFileInfo::exists(file)) return "к дисплею Wayland: не установлен модуль Qt для Wayland (qt6-wayland)";
  }
  if (!Env("WAYLAND_SOCKET").empty()) return {};  // a connection handed over by the compositor
  std::string name = Env("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  std::string path = name;
  // An absolute name is the socket's path itself; any other is taken relative to XDG_RUNTIME_DIR.
  if (name.front() != '/') {
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    if (runtime.empty()) return "к дисплею Wayland " + Quoted(name) + ": не задана переменная XDG_RUNTIME_DIR";
    path = runtime + "/" + name;
  }
  const std::string where = "к дисплею Wayland " + Quoted(name) + ": ";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equality is refused too, because the copy below includes the terminating null.
  if (path.size() >= sizeof address.sun_path) return where + "слишком длинный путь";
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return where + "не удаётся создать сокет";
  // Only a probe: nothing is sent, and the descriptor is closed whatever the result.
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected ? std::string() : where + "композитор не найден или не отвечает";
}

std::vector<std::string> Candidates() {
  std::vector<std::string> list;
  const std::string asked = Env("QT_QPA_PLATFORM");
  if (!asked.empty()) {
    std::size_t begin = 0;
    // Empty entries are dropped: "xcb;;wayland" gives 0 to 3, an empty 4 to 4, then 5 to 12, and
    // begin = 13 ends the loop. Without a further ";", min turns npos into the end of the string.
    while (begin <= asked.size()) {
      const std::size_t end = std::min(asked.find(';', begin), asked.size());
      // "xcb:option=value" keeps its options for Qt; the name is what counts.
      if (end > begin) list.push_back(asked.substr(begin, end - begin));
      begin = end + 1;
    }
    return list;
  }
  list.emplace_back("xcb");
  if (!Env("WAYLAND_DISPLAY").empty() || !Env("WAYLAND_SOCKET").empty()) list.emplace_back("wayland");
  return list;
}

}  // namespace

DisplayDeadline::DisplayDeadline(unsigned seconds, const std::string& line) {
  const std::string whole = "pendulum-lab: " + line + "\n";
  // A line longer than the buffer is cut; the length is kept because no null is added.
  deadlineLength = std::min(whole.size(), sizeof deadlineLine);
  std::memcpy(deadlineLine, whole.data(), deadlineLength);
  struct sigaction action {};
  // The handler is installed after its text is complete and before the alarm is set, so it cannot
  // fire on a half-written line or meet the old handling.
  action.sa_handler = OnDeadline;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, &beforeDeadline);
  ::alarm(seconds);
}

// Cancels the alarm before restoring the old handling; in the reverse order a late SIGALRM could
// reach that instead.
DisplayDeadline::~DisplayDeadline() {
  ::alarm(0);
  ::sigaction(SIGALRM, &beforeDeadline, nullptr);
}

std::string UnreachableX11(const std::string& name) {
  return "к дисплею " + Quoted(name) + ": X-сервер не найден, не отвечает или не даёт доступа";
}

DisplayChoice ChooseDisplay() {
  DisplayChoice choice;
  std::string reasons;
  for (const std::string& candidate : Candidates()) {
    const std::string plugin = candidate.substr(0, candidate.find(':'));
    std::string failure;
    if (plugin == "xcb") {
      failure = TryX11(choice);
    } else if (plugin == "wayland" || plugin == "wayland-egl") {
      failure = TryWayland(plugin);
    }
    // A platform that neither branch above recognises leaves this empty as well, and so is
    // accepted unchecked.
    if (failure.empty()) {
      // The whole entry is stored, options after the colon included, though only the part before
      // it chose the check.
      choice.qtPlatform = candidate;
      return choice;
    }
    reasons += (reasons.empty() ? "" : "; ") + failure;
  }
  choice.error = kCannotConnect + reasons;
  return choice;
}

}  // namespace shell
