// Other X clients, and the machine, against the running laboratory: its
// claim destroyed, killed or taken, forged requests, a frame no screen can
// hold, a display that never answers, too little memory, its watchdog
// stopped or killed. Whatever happens, there is never a second laboratory,
// nothing hangs, the display comes back as it was found and no process is
// left.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/display_socket.h"
#include "tests/e2e/given_back.h"
#include "tests/e2e/process_cleanup.h"
#include "tests/e2e/program_session.h"
#include "tests/e2e/test_directory.h"

// Xlib's macros (None, Status, Bool …) clash with Qt's names: after Qt.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using e2e::ExitedWith;
using e2e::ProgramRun;
using e2e::ProgramSession;
using e2e::XvfbServer;
using namespace std::chrono_literals;

std::string Describe(const ProgramRun& run) {
  if (!run.status) return "still running; said: " + run.output;
  return "wait status " + std::to_string(*run.status) + "; said: " + run.output;
}

using e2e::ExpectAllGivenBack;
using e2e::Recording;

// A client of the test's own on the program's display.
class HostileClient {
 public:
  explicit HostileClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_) throw std::runtime_error("cannot open " + display);
    claim_ = XInternAtom(display_, "_PENDULUM_LAB_S0", False);
    activate_ = XInternAtom(display_, "_PENDULUM_LAB_ACTIVATE", False);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSync(display_, False);
  }
  ~HostileClient() { XCloseDisplay(display_); }
  HostileClient(const HostileClient&) = delete;
  HostileClient& operator=(const HostileClient&) = delete;

  Window window() const { return window_; }
  Window root() const { return DefaultRootWindow(display_); }
  Window ClaimOwner() const {
    const Window owner = XGetSelectionOwner(display_, claim_);
    XSync(display_, False);
    return owner;
  }
  void DestroyWindow(Window window) const {
    XDestroyWindow(display_, window);
    XSync(display_, False);
  }
  void KillClientOf(Window window) const {
    XKillClient(display_, window);
    XSync(display_, False);
  }
  void StealClaim() const {
    XSetSelectionOwner(display_, claim_, window_, CurrentTime);
    XSync(display_, False);
  }
  // A later start's request, as it sends it, in the name of `asker`.
  void Ask(Window owner, Window asker) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = owner;
    event.xclient.message_type = activate_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = static_cast<long>(asker);
    XSendEvent(display_, owner, False, NoEventMask, &event);
  }
  void Sync() const { XSync(display_, False); }
  // The window that `on`'s property of the claim's name names, if any.
  std::optional<Window> MarkedWindow(Window on) const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<Window> window;
    if (XGetWindowProperty(display_, on, claim_, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1) {
      window = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return window;
  }
  // _NET_FRAME_EXTENTS on `window`: left, right, top, bottom.
  void SetFrameExtents(Window window, const std::vector<long>& extents) const {
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(extents.data()),
                    static_cast<int>(extents.size()));
    XSync(display_, False);
  }

 private:
  Display* display_;
  Atom claim_;
  Atom activate_;
  Window window_;
};

// A later start, run to its end beside the running one: it must find the
// laboratory there and bring it to the front, not run a second one.
void ExpectTheLaterStartAnswered(ProgramSession& s) {
  const ProgramRun later = s.RunAnother({}, 30s);
  EXPECT_TRUE(ExitedWith(later.status, 0)) << Describe(later);
  EXPECT_EQ(later.output, "") << "the running laboratory did not answer";
  EXPECT_EQ(e2e::RunningChildrenNamed("pendulum-lab").size(), 1u);
}

// ---------------------------------------------------------------------------
// The claim

struct Attack {
  const char* label;
  void (*on)(const HostileClient& client, Window claim);
};

std::ostream& operator<<(std::ostream& out, const Attack& a) { return out << a.label; }

// The laboratory running, the RandR state read before it started, and a
// client of the test's own on its display.
template <class Param>
class AttackTest : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    s.Start();
    client.emplace(s.xvfb().display());
    claim = client->ClaimOwner();
    ASSERT_NE(claim, 0u) << "no claim";
  }

  std::string before;
  ProgramSession s{Recording(before)};
  std::optional<HostileClient> client;
  Window claim = 0;
};

struct ClaimAttack {
  Attack attack;
  // The laboratory stopped meanwhile (a busy machine, a debugger), so that
  // it cannot take the claim back before a later start looks.
  bool held;
};

std::ostream& operator<<(std::ostream& out, const ClaimAttack& a) {
  return out << a.attack << (a.held ? " while held" : "");
}

class ClaimAttackTest : public AttackTest<ClaimAttack> {
 protected:
  // The mark that outlives the claim's window and connection: the root's
  // property names a window that carries it too.
  bool Marked() const {
    const std::optional<Window> window = client->MarkedWindow(client->root());
    return window && client->MarkedWindow(*window) == window;
  }
};

// The claim is kept or taken back, a later start finds it (held, it waits,
// and says that the running one does not answer), and even a SIGKILL of the
// laboratory afterwards gives the display back.
TEST_P(ClaimAttackTest, NoSecondLaboratoryAndTheDisplayComesBack) {
  const bool held = GetParam().held;
  if (held) {
    EXPECT_TRUE(XvfbServer::WaitFor([&] { return Marked(); })) << "the running laboratory left no mark";
    ASSERT_EQ(kill(s.pid(), SIGSTOP), 0);
  }
  GetParam().attack.on(*client, claim);
  if (held) {
    const ProgramRun later = s.RunAnother({}, 30s);
    EXPECT_TRUE(ExitedWith(later.status, 0)) << Describe(later);
    EXPECT_NE(later.output.find("уже запущена, но не отвечает"), std::string::npos) << Describe(later);
    EXPECT_EQ(e2e::RunningChildrenNamed("pendulum-lab").size(), 1u);
    ASSERT_EQ(kill(s.pid(), SIGCONT), 0);
  }
  // Once the server has carried out the attack, the claim is nobody's or
  // the attacker's: any other owner is the laboratory again (a new
  // connection may be given the old one's numbers).
  Window owner = 0;
  EXPECT_TRUE(XvfbServer::WaitFor([&] {
    owner = client->ClaimOwner();
    return owner != 0 && owner != client->window();
  })) << "the claim's owner is " << owner << ", the attacker's window " << client->window();
  ExpectTheLaterStartAnswered(s);

  const std::optional<pid_t> watchdog = s.WatchdogPid();
  EXPECT_TRUE(watchdog) << "no watchdog";
  ASSERT_EQ(kill(s.pid(), SIGKILL), 0);
  EXPECT_TRUE(s.WaitForExit());
  ExpectAllGivenBack(s.xvfb(), before);
}

const Attack kClaimAttacks[] = {
    {"WindowDestroyed", [](const HostileClient& c, Window claim) { c.DestroyWindow(claim); }},
    {"ConnectionKilled", [](const HostileClient& c, Window claim) { c.KillClientOf(claim); }},
    {"Stolen", [](const HostileClient& c, Window) { c.StealClaim(); }},
};

std::vector<ClaimAttack> ClaimAttacks() {
  std::vector<ClaimAttack> all;
  for (const bool held : {false, true}) {
    for (const Attack& attack : kClaimAttacks) all.push_back({attack, held});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Attacks, ClaimAttackTest, ::testing::ValuesIn(ClaimAttacks()), [](const auto& info) {
  return std::string(info.param.attack.label) + (info.param.held ? "WhileHeld" : "");
});

// ---------------------------------------------------------------------------
// Forged requests

struct Ending {
  const char* label;
  bool byEscape;  // else SIGTERM
};

std::ostream& operator<<(std::ostream& out, const Ending& e) { return out << e.label; }

// User and system time a process has used so far.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  // After the name: the state and ten more fields, then utime and stime.
  for (int i = 0; i < 11; ++i) fields >> field;
  double user = 0;
  double system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class ForgedRequestsTest : public AttackTest<Ending> {};

// Requests in the claim's own name (answered, each would ask again), in no
// one's, in the root's and in windows that do not exist: the laboratory
// stays itself, answers a real later start and ends when asked.
TEST_P(ForgedRequestsTest, LeaveTheLaboratoryAnsweringAndEnding) {
  const double cpuBefore = CpuSeconds(s.pid());
  client->Ask(claim, claim);
  client->Ask(claim, claim);
  client->Sync();
  std::mt19937 random(37);
  const Window askers[] = {claim, 0, client->root(), client->window(), claim + 1, 0x7fffffff};
  for (int i = 0; i < 10000; ++i) {
    const Window asker = i % 7 == 6 ? random() & 0x1fffffff : askers[i % 6];
    client->Ask(claim, asker);
  }
  client->Sync();
  ExpectTheLaterStartAnswered(s);
  std::printf("10,002 forged requests and a later start cost the laboratory %.2f s of CPU\n",
              CpuSeconds(s.pid()) - cpuBefore);

  if (GetParam().byEscape) {
    s.Key({"Escape"});
  } else {
    ASSERT_EQ(kill(s.pid(), SIGTERM), 0);
  }
  EXPECT_TRUE(ExitedWith(s.WaitForExit(), 0)) << "the laboratory did not end";
  ExpectAllGivenBack(s.xvfb(), before);
}

INSTANTIATE_TEST_SUITE_P(Endings, ForgedRequestsTest,
                         ::testing::Values(Ending{"BySigterm", false}, Ending{"ByEscape", true}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// What a window manager writes

// Frames no screen can hold, each followed by a real one, which the
// laboratory fits itself to. Under the sanitizers, any overflow on the way
// ends it.
TEST(FrameExtentsTest, NoScreenSizedFrameIsTaken) {
  std::string before;
  ProgramSession s(Recording(before));
  s.Start();
  HostileClient client(s.xvfb().display());
  const std::optional<e2e::WindowGeometry> first = s.ProgramWindow();
  ASSERT_TRUE(first);
  constexpr long kIntMax = std::numeric_limits<std::int32_t>::max();
  constexpr long kMax = std::numeric_limits<std::uint32_t>::max();
  const std::vector<long> bogus[] = {
      {kIntMax, 0, kIntMax, 0}, {kMax, kMax, kMax, kMax}, {0, 0, 0, kIntMax + 1}, {5000, 5000, 0, 0}, {1024, 0, 0, 0}};
  int frame = 0;
  for (const std::vector<long>& extents : bogus) {
    SCOPED_TRACE(std::to_string(extents[0]) + "," + std::to_string(extents[1]) + "," + std::to_string(extents[2]) +
                 "," + std::to_string(extents[3]));
    client.SetFrameExtents(first->id, extents);
    // The window's event loop has its turn, and reads them, before it
    // answers the accessibility layer.
    ASSERT_TRUE(s.Find(e2e::Button(e2e::names::kStart)).found);
    ++frame;
    client.SetFrameExtents(first->id, {frame, frame, frame, frame});
    std::optional<e2e::WindowGeometry> now;
    EXPECT_TRUE(XvfbServer::WaitFor([&] {
      now = s.ProgramWindow();
      return now && now->width == first->width - 2 * frame && now->height == first->height - 2 * frame;
    })) << "the window is " << (now ? std::to_string(now->width) + "x" + std::to_string(now->height) : "gone");
    ASSERT_TRUE(e2e::ProcessRuns(s.pid())) << "the laboratory ended";
  }
  ASSERT_EQ(kill(s.pid(), SIGTERM), 0);
  EXPECT_TRUE(ExitedWith(s.WaitForExit(), 0));
  ExpectAllGivenBack(s.xvfb(), before);
}

// ---------------------------------------------------------------------------
// Start-up

// An X display whose socket takes connections and never says a word.
class SilentDisplay {
 public:
  SilentDisplay() : socket_(55000, true) {}
  ~SilentDisplay() {
    for (const int fd : accepted_) close(fd);
  }
  SilentDisplay(const SilentDisplay&) = delete;
  SilentDisplay& operator=(const SilentDisplay&) = delete;
  const std::string& display() const { return socket_.display(); }
  // Waits for a client to connect, and keeps the connection open unanswered.
  bool AcceptOne() {
    pollfd pfd{socket_.fd(), POLLIN, 0};
    if (poll(&pfd, 1, 20000) != 1) return false;
    const int fd = accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    accepted_.push_back(fd);
    return true;
  }

 private:
  e2e::DisplaySocket socket_;
  std::vector<int> accepted_;
};

std::vector<std::string> SilentEnvironment(const SilentDisplay& silent) {
  return e2e::ChangedEnvironment(
      {"DISPLAY=" + silent.display(), "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"});
}

TEST(SilentDisplayTest, SaysSoAndExitsWithOne) {
  e2e::EndDescendantsOnTermination();
  SilentDisplay silent;
  const ProgramRun run = e2e::RunProgram(SilentEnvironment(silent), 30s);
  EXPECT_TRUE(ExitedWith(run.status, 1)) << Describe(run);
  EXPECT_EQ(run.output, "pendulum-lab: не удаётся подключиться к дисплею \"" + silent.display() +
                            "\": X-сервер не найден, не отвечает или не даёт доступа\n");
}

class SignalWhileConnectingTest : public ::testing::TestWithParam<int> {};

// Before Qt runs, and in a wait that never ends by itself.
TEST_P(SignalWhileConnectingTest, EndsTheProgram) {
  e2e::EndDescendantsOnTermination();
  SilentDisplay silent;
  e2e::SpawnRequest request;
  request.argv = {PENDULUM_LAB};
  request.env = SilentEnvironment(silent);
  request.noCoreFile = true;
  const pid_t program = e2e::SpawnProcess(request);
  ASSERT_TRUE(silent.AcceptOne()) << "the program did not connect";
  ASSERT_EQ(kill(program, GetParam()), 0);
  const std::optional<int> status = XvfbServer::WaitForExit(program, 20s);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam()) << "wait status " << *status;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileConnectingTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

struct Limit {
  const char* label;
  const char* ulimit;  // the shell's command that sets it
  bool sanitizable;    // the sanitizers' runtimes reserve far more address space
  const char* says;    // what the program's one line says, after its name
};

std::ostream& operator<<(std::ostream& out, const Limit& l) { return out << l.label; }

class ResourceLimitTest : public ::testing::TestWithParam<Limit> {};

// Too little to start Qt or its threads: the program says so and ends, the
// display given back.
TEST_P(ResourceLimitTest, SaysSoAndTheDisplayComesBack) {
#ifdef PENDULUM_SANITIZED
  if (!GetParam().sanitizable) GTEST_SKIP() << "under the sanitizers";
#endif
  XvfbServer server;
  server.Start();
  ASSERT_TRUE(server.AddMode(e2e::kMode1024x768));
  const std::string before = server.RandrState();
  e2e::SpawnRequest request;
  request.argv = {"/bin/sh", "-c", std::string(GetParam().ulimit) + " && exec \"$0\"", PENDULUM_LAB};
  // Where Qt makes its runtime directory, which goes with the test's.
  const std::filesystem::path runtime = e2e::NewTestDirectory("runtime");
  request.env = server.Environment(
      {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR=" + runtime.string()});
  request.noCoreFile = true;
  request.dieWithParent = true;
  const ProgramRun run = e2e::RunToEnd(request, 30s);
  ASSERT_TRUE(run.status) << "the program did not end: " << run.output;
  EXPECT_FALSE(ExitedWith(run.status, 0)) << Describe(run);
  EXPECT_NE(run.output.find(std::string("pendulum-lab: ") + GetParam().says), std::string::npos) << run.output;
  ExpectAllGivenBack(server, before);
}

INSTANTIATE_TEST_SUITE_P(Limits, ResourceLimitTest,
                         ::testing::Values(Limit{"Memory", "ulimit -v 100000", false, "Qt не может запустить поток"},
                                           Limit{"Descriptors", "ulimit -n 12", true,
                                                 "разрешено слишком мало открытых файлов (ulimit -n 12)"}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// The watchdog

// Stopped, it cannot answer: the laboratory, asked to end, gives the display
// back itself and ends all the same, the watchdog with it.
TEST(WatchdogAttackTest, AStoppedWatchdogHoldsNothing) {
  std::string before;
  ProgramSession s(Recording(before));
  s.Start();
  const std::optional<pid_t> watchdog = s.WatchdogPid();
  ASSERT_TRUE(watchdog);
  ASSERT_EQ(kill(*watchdog, SIGSTOP), 0);
  ASSERT_EQ(kill(s.pid(), SIGTERM), 0);
  EXPECT_TRUE(ExitedWith(s.WaitForExit(), 0)) << "the laboratory did not end";
  ExpectAllGivenBack(s.xvfb(), before);
}

// Killed, it is replaced: a SIGKILL of the laboratory afterwards still
// gives the display back.
TEST(WatchdogAttackTest, AKilledWatchdogIsReplaced) {
  std::string before;
  ProgramSession s(Recording(before));
  s.Start();
  const std::optional<pid_t> watchdog = s.WatchdogPid();
  ASSERT_TRUE(watchdog);
  ASSERT_EQ(kill(*watchdog, SIGKILL), 0);
  std::optional<pid_t> next;
  EXPECT_TRUE(XvfbServer::WaitFor([&] {
    next = s.WatchdogPid();
    return next && *next != *watchdog;
  })) << "no new watchdog";
  ExpectTheLaterStartAnswered(s);
  ASSERT_EQ(kill(s.pid(), SIGKILL), 0);
  EXPECT_TRUE(s.WaitForExit());
  ExpectAllGivenBack(s.xvfb(), before);
}

}  // namespace
