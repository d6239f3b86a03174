#include "shell/single_instance.h"

#include <QSocketNotifier>

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include <xcb/xcb.h>

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a later start waits for the running laboratory to answer. A
// laboratory that is ending (or whose watchdog is restoring the display)
// lets go of the selection well within it.
constexpr auto kAnswerTimeout = 5s;
constexpr int kOwnerPollMs = 50;
// The request is sent again as often: a busy laboratory may have let one go.
constexpr auto kAskAgain = 1s;
// A laboratory answers no more often: a flood of requests costs little.
constexpr auto kAnswerInterval = 250ms;
// Events taken in one go before the event loop has its turn again.
constexpr int kEventsAtOnce = 64;
constexpr char kProgramName[] = "pendulum-lab";

template <class T>
struct FreeReply {
  void operator()(T* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

// All in one round trip: every start waits for them. `meanwhile` sends what
// else can go with them.
template <std::size_t N, class Meanwhile>
std::array<xcb_atom_t, N> Intern(xcb_connection_t* c, const std::array<std::string, N>& names,
                                 Meanwhile meanwhile) {
  std::array<xcb_intern_atom_cookie_t, N> cookies{};
  for (std::size_t i = 0; i < N; ++i) {
    cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(names[i].size()), names[i].c_str());
  }
  meanwhile();
  std::array<xcb_atom_t, N> atoms{};
  for (std::size_t i = 0; i < N; ++i) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
    atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  return atoms;
}

xcb_window_t Owner(xcb_connection_t* c, xcb_atom_t selection) {
  Reply<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_screen_t* ScreenOf(xcb_connection_t* c, int number) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (i == number) return it.data;
  }
  return nullptr;
}

// ICCCM wants a real server time for taking a selection: the time of a
// property change on our own window. Naming the window also shows whose it is.
void NameWindow(xcb_connection_t* c, xcb_window_t window) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof kProgramName - 1, kProgramName);
  xcb_flush(c);
}

// The time of that change, once the server tells it.
xcb_timestamp_t NamingTime(xcb_connection_t* c, xcb_window_t window) {
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    const Reply<xcb_generic_event_t> owned(event);
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
      const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
      if (notify->window == window) return notify->time;
    }
  }
  return XCB_CURRENT_TIME;
}

xcb_timestamp_t NameWindowAndGetTime(xcb_connection_t* c, xcb_window_t window) {
  NameWindow(c, window);
  return NamingTime(c, window);
}

// A client message of 32-bit data to `window`. Without an event mask it goes
// to the client that created the window; a window manager listens with its
// redirect mask on the root.
void SendMessage(xcb_connection_t* c, xcb_window_t to, xcb_window_t window, xcb_atom_t type,
                 std::initializer_list<std::uint32_t> data, std::uint32_t eventMask = XCB_EVENT_MASK_NO_EVENT) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  std::copy(data.begin(), data.end(), message.data.data32);
  xcb_send_event(c, 0, to, eventMask, reinterpret_cast<const char*>(&message));
  xcb_flush(c);
}

enum class Answer { kRaised, kOwnerChanged, kNone };

// Asks the owner for its answer, and waits for it or for the owner to change
// until `deadline`.
Answer AwaitAnswer(xcb_connection_t* c, xcb_window_t window, xcb_atom_t activate, xcb_atom_t selection,
                   xcb_window_t owner, xcb_timestamp_t time, Clock::time_point deadline) {
  auto askAt = Clock::now();
  while (Clock::now() < deadline && !xcb_connection_has_error(c)) {
    if (Clock::now() >= askAt) {
      SendMessage(c, owner, owner, activate, {time, window});
      askAt += kAskAgain;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      const Reply<xcb_generic_event_t> owned(event);
      if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
      const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
      if (message->window == window && message->type == activate) return Answer::kRaised;
    }
    if (Owner(c, selection) != owner) return Answer::kOwnerChanged;
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&pfd, 1, kOwnerPollMs);
  }
  return Answer::kNone;
}

// Makes and names the claim's window, without waiting. Another client may
// destroy it: the claim hears of it (StructureNotify).
void MakeWindow(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
  const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  NameWindow(c, window);
}

// Whether the root's mark names a window that is alive and carries it: a
// laboratory whose selection another client has just freed.
bool MarkedAlive(xcb_connection_t* c, xcb_get_property_cookie_t rootMark, xcb_atom_t selection) {
  const auto markedWindow = [c](xcb_get_property_cookie_t cookie) -> xcb_window_t {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 4) {
      return XCB_WINDOW_NONE;
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
  };
  const xcb_window_t window = markedWindow(rootMark);
  if (window == XCB_WINDOW_NONE) return false;
  // A window of that number that does not carry the mark is another
  // client's, made after the marked one had gone.
  return markedWindow(xcb_get_property(c, 0, window, selection, XCB_ATOM_WINDOW, 0, 1)) == window;
}

struct Found {
  enum State { kTaken, kOwned, kHeld, kBroken } state;
  xcb_window_t owner = XCB_WINDOW_NONE;  // with kOwned
};

// Takes the selection for `window` if nobody owns it and, with `heedMark`,
// no laboratory's mark is alive on `root`.
Found TakeIfFree(xcb_connection_t* c, xcb_window_t window, xcb_window_t root, xcb_atom_t selection,
                 xcb_timestamp_t time, bool heedMark) {
  for (;;) {
    // Looking and taking under a grab: of two starts at once, one wins.
    xcb_grab_server(c);
    const xcb_get_selection_owner_cookie_t ownerCookie = xcb_get_selection_owner(c, selection);
    xcb_get_property_cookie_t markCookie{};
    if (heedMark) markCookie = xcb_get_property(c, 0, root, selection, XCB_ATOM_WINDOW, 0, 1);
    const Reply<xcb_get_selection_owner_reply_t> ownerReply(
        xcb_get_selection_owner_reply(c, ownerCookie, nullptr));
    const xcb_window_t owner = ownerReply ? ownerReply->owner : xcb_window_t{XCB_WINDOW_NONE};
    bool held = false;
    if (heedMark) {
      if (owner == XCB_WINDOW_NONE) {
        held = MarkedAlive(c, markCookie, selection);
      } else {
        xcb_discard_reply(c, markCookie.sequence);
      }
    }
    bool owned = false;
    if (owner == XCB_WINDOW_NONE && !held) {
      xcb_set_selection_owner(c, window, selection, time);
      // The server ignores the request if the selection changed hands after
      // `time` (a start that claimed and died meanwhile): look again then.
      owned = Owner(c, selection) == window;
    }
    xcb_ungrab_server(c);
    xcb_flush(c);
    if (xcb_connection_has_error(c)) return {Found::kBroken};
    if (owned) return {Found::kTaken};
    if (owner != XCB_WINDOW_NONE) return {Found::kOwned, owner};
    if (held) return {Found::kHeld};
    time = NameWindowAndGetTime(c, window);  // later than that change
  }
}

// Not this connection's own window (a request naming the claim's window
// as the asker would have it answer itself for ever), nor none.
bool FromAnotherClient(xcb_connection_t* c, xcb_window_t window) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  return window != XCB_WINDOW_NONE && (window & ~setup->resource_id_mask) != setup->resource_id_base;
}

bool Exists(xcb_connection_t* c, xcb_window_t window) {
  return Reply<xcb_get_window_attributes_reply_t>(
             xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)) != nullptr;
}

}  // namespace

InstanceClaim::Taken InstanceClaim::Take(XcbConnection connection, int screenNumber) {
  xcb_connection_t* c = connection.get();
  xcb_screen_t* screen = ScreenOf(c, screenNumber);
  if (!screen) return {};
  const xcb_window_t window = xcb_generate_id(c);
  // The window made and named in the atoms' round trip: one fewer for every
  // start to wait for.
  const auto [selection, activate, netSupported, netActiveWindow] =
      Intern<4>(c,
                {"_PENDULUM_LAB_S" + std::to_string(screenNumber), "_PENDULUM_LAB_ACTIVATE", "_NET_SUPPORTED",
                 "_NET_ACTIVE_WINDOW"},
                [&] { MakeWindow(c, window, screen->root); });
  const Atoms atoms{selection, activate, netSupported, netActiveWindow};
  const xcb_timestamp_t time = NamingTime(c, window);
  std::unique_ptr<InstanceClaim> claim(new InstanceClaim(std::move(connection), window, screen->root, atoms));

  // One wait for all the owners and marks met on the way: the start must
  // end well before its deadline for a display that does not answer.
  const auto giveUpAt = Clock::now() + kAnswerTimeout;
  for (;;) {
    const Found found = TakeIfFree(c, window, screen->root, selection, time, true);
    switch (found.state) {
      case Found::kBroken:
        return {};
      case Found::kTaken:
        return {std::move(claim)};
      case Found::kHeld: {
        // The running laboratory takes its selection back at once, unless
        // it hangs.
        if (Clock::now() >= giveUpAt) return {};
        pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&pfd, 1, kOwnerPollMs);
        break;
      }
      case Found::kOwned: {
        const Answer answer = AwaitAnswer(c, window, atoms.activate, selection, found.owner, time, giveUpAt);
        if (answer != Answer::kOwnerChanged) return {nullptr, answer == Answer::kRaised};
        break;
      }
    }
  }
}

InstanceClaim::InstanceClaim(XcbConnection connection, unsigned window, unsigned root, Atoms atoms)
    : connection_(std::move(connection)), window_(window), root_(root), atoms_(atoms) {
  // Where a connection killed by another client is opened again.
  if (const char* name = std::getenv("DISPLAY")) displayName_ = name;
}

InstanceClaim::~InstanceClaim() {
  // The mark goes before the selection does: a later start that finds the
  // selection free then finds nothing that would keep it waiting.
  if (marked_ == 0) return;
  xcb_delete_property(connection_.get(), root_, atoms_.selection);
  xcb_flush(connection_.get());
}

int InstanceClaim::Descriptor() const { return xcb_get_file_descriptor(connection_.get()); }

void InstanceClaim::Serve(QObject* context, Listeners listeners) {
  context_ = context;
  listeners_ = std::move(listeners);
  Listen();
  // After the window is shown, off the start-up's way to the first frame.
  QMetaObject::invokeMethod(context_, [this] { Mark(); }, Qt::QueuedConnection);
}

// The window of Qt's own connection, which the claim's attackers leave
// alone, and the root name it.
void InstanceClaim::Mark() {
  if (!listeners_.window) return;
  const auto window = static_cast<xcb_window_t>(listeners_.window());
  if (window == XCB_WINDOW_NONE) return;
  xcb_connection_t* c = connection_.get();
  for (const xcb_window_t on : {window, xcb_window_t{root_}}) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, on, atoms_.selection, XCB_ATOM_WINDOW, 32, 1, &window);
  }
  xcb_flush(c);
  marked_ = window;
}

void InstanceClaim::Listen() {
  notifier_ = new QSocketNotifier(Descriptor(), QSocketNotifier::Read, context_);
  QObject::connect(notifier_, &QSocketNotifier::activated, context_, [this] { Drain(); });
  // Requests may already wait in the connection's queue.
  Drain();
}

bool InstanceClaim::Retake() {
  xcb_connection_t* c = connection_.get();
  window_ = xcb_generate_id(c);
  MakeWindow(c, window_, root_);
  // The mark is this laboratory's own.
  return TakeIfFree(c, window_, root_, atoms_.selection, NamingTime(c, window_), false).state == Found::kTaken;
}

void InstanceClaim::Reconnect() {
  // The notifier lets go of the old descriptor before it closes; a broken
  // connection stays readable for ever.
  notifier_->setEnabled(false);
  notifier_->deleteLater();
  XcbConnection fresh(xcb_connect(displayName_.c_str(), nullptr));
  // Where the server is gone, or takes no more clients, the laboratory ends
  // as the claim cannot hold the display any longer.
  if (xcb_connection_has_error(fresh.get())) {
    if (listeners_.lost) listeners_.lost();
    return;
  }
  connection_ = std::move(fresh);
  if (!Retake()) {
    if (listeners_.lost) listeners_.lost();
    return;
  }
  Listen();
  if (listeners_.moved) listeners_.moved();
}

// Qt asks for the focus with the time of the last event it saw, which the
// server ignores when anything took the focus later; the request's time is
// the user's start of the program. A window manager is asked as for any
// direct user action (EWMH source 2); without one the window takes the focus
// itself.
void InstanceClaim::Activate(unsigned long window, unsigned time) {
  xcb_connection_t* c = connection_.get();
  // Asked each time: the window manager may have changed since.
  bool managed = false;
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root_, atoms_.netSupported, XCB_ATOM_ATOM, 0, 1024), nullptr));
  if (reply && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    managed = std::find(atoms, atoms + count, atoms_.netActiveWindow) != atoms + count;
  }
  const auto id = static_cast<xcb_window_t>(window);
  if (managed) {
    SendMessage(c, root_, id, atoms_.netActiveWindow, {2, time},
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    return;
  }
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, time);
  xcb_flush(c);
}

void InstanceClaim::Drain() {
  xcb_connection_t* c = connection_.get();
  for (int taken = 0; taken < kEventsAtOnce; ++taken) {
    xcb_generic_event_t* event = xcb_poll_for_event(c);
    if (!event) {
      // Killed by another client (XKillClient): the claim is taken again on
      // a connection of its own.
      if (xcb_connection_has_error(c)) Reconnect();
      return;
    }
    const Reply<xcb_generic_event_t> owned(event);
    switch (event->response_type & 0x7f) {
      case XCB_CLIENT_MESSAGE: {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->window != window_ || message->type != atoms_.activate) break;
        const std::uint32_t time = message->data.data32[0];
        const xcb_window_t asker = message->data.data32[1];
        if (!FromAnotherClient(c, asker)) break;
        // Counted before the asker is looked up: junk costs a round trip at
        // most this often.
        const auto now = Clock::now();
        if (answered_ && now - *answered_ < kAnswerInterval) break;
        answered_ = now;
        if (!Exists(c, asker)) break;
        if (listeners_.bringToFront && listeners_.window) {
          listeners_.bringToFront();
          Activate(listeners_.window(), time);
        }
        SendMessage(c, asker, asker, atoms_.activate, {time, window_});
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        // The server lets go of the selection with its window, and says
        // nothing: a later start would find it free.
        const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        if (destroyed->window == window_ && !Retake()) {
          if (listeners_.lost) listeners_.lost();
          return;
        }
        break;
      }
      case XCB_SELECTION_CLEAR: {
        // Another client took the claim: were it let go, a later start could
        // find it free and switch the display a second time. Taken back at
        // once, with the time it was taken at (the server takes no earlier).
        const auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(event);
        if (clear->selection != atoms_.selection || clear->owner != window_) break;
        xcb_set_selection_owner(c, window_, atoms_.selection, clear->time);
        xcb_flush(c);
        break;
      }
      case XCB_SELECTION_REQUEST: {
        // The selection marks a running laboratory; it holds no data.
        const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        xcb_selection_notify_event_t refusal{};
        refusal.response_type = XCB_SELECTION_NOTIFY;
        refusal.time = request->time;
        refusal.requestor = request->requestor;
        refusal.selection = request->selection;
        refusal.target = request->target;
        refusal.property = XCB_ATOM_NONE;
        xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&refusal));
        xcb_flush(c);
        break;
      }
      default:
        break;
    }
  }
  // More may wait in the queue, where the notifier does not see them.
  QMetaObject::invokeMethod(context_, [this] { Drain(); }, Qt::QueuedConnection);
}

}  // namespace shell
