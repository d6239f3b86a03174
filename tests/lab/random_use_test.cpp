// Random use of the laboratory: seeded sequences of everything the pupil, the
// timers and the window can do to it, with every rule of the state, the
// controls and the fields checked after each event. A failure names its seed
// and the shortest sequence of events that shows it.
//
// RANDOM_USE_SEQUENCES sets how many sequences run (2000 by default),
// RANDOM_USE_SEED the first seed (1 by default); sequence i uses seed + i.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "conversion_message.h"
#include "fake_window.h"
#include "lab/number_text.h"
#include "number_grammar.h"
#include "phases.h"

namespace labtest {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Drives the laboratory with random event sequences and compares it after each event with a model
// worked out separately. Generate turns a seed into a list of events; a Player owns a fresh Bench
// and a Model, and for each event it updates the model, calls the laboratory's handler and runs
// Verify over state, window and model. Time is the bench's own clock, which only the Player moves,
// and a pending wake-up is delivered only when an event asks for it. A broken rule comes back as
// text, so that Explain can replay the sequence and cut it down. Coverage counts show whether the
// sequences reached the interesting situations.
constexpr char32_t kBackspace = 8;

// Before closing, a kind can come up in whatever phase: the Player looks at the window and ignores
// an event that cannot happen there. That is why Explain may drop single events and still have a
// playable sequence.
enum class Kind {
  Spin,        // clicks on one arrow of a spinner
  Start,       // Btn_pusk
  Reset,       // Btn_sbros
  Check,       // Btn_prov
  Key,         // one character typed into Edit5
  Paste,       // a text put into Edit5 through its context menu
  TypeAnswer,  // the pupil types an answer worked out from the shown numbers
  Calculator,  // SpeedButton1: nothing for the laboratory to do
  Timer1Tick,
  Timer2Tick,
  StepOnTime,  // the pending wake-up arrives at its deadline
  StepLate,
  StepEarly,
  Steps,     // several wake-ups on time, Timer1 ticking in between
  RunToEnd,  // wake-ups on time until none is pending
  Pause,     // time passes with nothing delivered
  StaleWake,  // a wake-up that nobody asked for (still queued, or after closing)
  Close,
};

// A kind uses only some of these fields and leaves the others at their defaults.
struct Event {
  Kind kind = Kind::Calculator;
  Spinner spinner = Spinner::UpDown1;
  int count = 1;  // clicks or wake-ups
  // For a spinner +1 or -1; for wake-ups 1 to 5, never 0, because Steps divides by it; for an
  // answer 0 to 3, an index into kVariants in Describe.
  int delta = 0;  // spinner direction; wake-ups per Timer1 tick; answer variant
  char32_t key = 0;
  std::string text;      // pasted
  bool replace = false;  // the paste replaces the whole text
  // Held as a positive length of time; Dispatch negates it for an early wake-up.
  nanoseconds time{0};   // lateness, earliness, pause
};

std::string Quoted(const std::string& bytes) {
  std::string out = "\"";
  // The bytes are taken as unsigned so that those from 0x80 up are not negative and mistaken for
  // control characters below 0x20.
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);  // UTF-8 passes through as it is
    }
  }
  return out + "\"";
}

// Encodes one character in one to four bytes. For U+20AC the third branch gives E2 82 AC: the top
// 4 bits, then twice 6 bits behind the marker 10.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

const char* SpinnerName(Spinner s) {
  switch (s) {
    case Spinner::UpDown1:
      return "UpDown1";
    case Spinner::UpDown2:
      return "UpDown2";
    case Spinner::UpDown3:
      return "UpDown3";
  }
  return "?";
}

// Six decimals of a millisecond show single nanoseconds, which early wake-ups can differ by.
std::string Milliseconds(nanoseconds t) {
  char out[32];
  std::snprintf(out, sizeof out, "%.6f ms", static_cast<double>(t.count()) / 1e6);
  return out;
}

std::string Describe(const Event& e) {
  std::ostringstream out;
  switch (e.kind) {
    case Kind::Spin:
      out << SpinnerName(e.spinner) << (e.delta > 0 ? " up" : " down") << " x" << e.count;
      break;
    case Kind::Start:
      out << "click Btn_pusk";
      break;
    case Kind::Reset:
      out << "click Btn_sbros";
      break;
    case Kind::Check:
      out << "click Btn_prov";
      break;
    case Kind::Key: {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(e.key));
      out << "key " << code;
      // Control characters are shown by code alone, as they would garble the listing.
      if (e.key >= 0x20 && e.key != 0x7f) out << " '" << Utf8(e.key) << "'";
      break;
    }
    case Kind::Paste:
      out << (e.replace ? "paste over all " : "paste at end ") << Quoted(e.text);
      break;
    case Kind::TypeAnswer: {
      // The order must match the variants TypeAnswer tells apart: 1 keeps the full stop, 2 adds
      // 0.01, 3 pads with zeros.
      static const char* const kVariants[] = {"the right answer", "the right answer with a full stop",
                                              "the answer one hundredth off", "the right answer padded with zeros"};
      out << "type " << kVariants[e.delta];
      break;
    }
    case Kind::Calculator:
      out << "click SpeedButton1";
      break;
    case Kind::Timer1Tick:
      out << "Timer1 tick";
      break;
    case Kind::Timer2Tick:
      out << "Timer2 tick";
      break;
    case Kind::StepOnTime:
      out << "step wake-up on time";
      break;
    case Kind::StepLate:
      out << "step wake-up " << Milliseconds(e.time) << " late";
      break;
    case Kind::StepEarly:
      out << "step wake-up " << Milliseconds(e.time) << " early";
      break;
    case Kind::Steps:
      out << e.count << " step wake-ups on time, Timer1 every " << e.delta;
      break;
    case Kind::RunToEnd:
      out << "step wake-ups on time to the end, Timer1 every " << e.delta;
      break;
    case Kind::Pause:
      out << "pause " << Milliseconds(e.time);
      break;
    case Kind::StaleWake:
      out << "stale wake-up after " << Milliseconds(e.time);
      break;
    case Kind::Close:
      out << "close the window";
      break;
  }
  return out.str();
}

// Reproducible everywhere: mt19937_64 is fixed by the standard, the
// distributions are not, so none is used.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  // Gives 0 to n - 1. n must be above 0, since it is the divisor.
  int Below(int n) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(n)); }
  // Percent(30) is true for the 30 values 0 to 29 out of 100.
  bool Percent(int p) { return Below(100) < p; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  std::mt19937_64 engine_;
};

std::string Digits(Random& r, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>('0' + r.Below(10));
  return out;
}

// Mostly the shapes the grammar allows, with odd corners.
std::string NumberLike(Random& r) {
  std::string out(static_cast<std::size_t>(r.Below(3)), ' ');
  if (r.Percent(20)) out += r.Percent(50) ? '-' : '+';
  switch (r.Below(4)) {
    case 0:
      out += Digits(r, 1 + r.Below(6));
      break;
    case 1:
      // The second part may have no digits, giving a text such as 12, with a bare comma at its
      // end.
      out += Digits(r, 1 + r.Below(3)) + "," + Digits(r, r.Below(5));
      break;
    case 2:
      out += "," + Digits(r, 1 + r.Below(4));
      break;
    default:
      // A comma with no digit on either side.
      out += ",";
      break;
  }
  if (r.Percent(30)) {
    out += r.Percent(50) ? 'E' : 'e';
    if (r.Percent(50)) out += r.Percent(50) ? '-' : '+';
    // The exponent may be left without digits, as in 5E or 5E-. Such texts test whether the
    // laboratory and IsNumberText draw the line in the same place.
    out += Digits(r, r.Below(5));
  }
  out.append(static_cast<std::size_t>(r.Below(3)), ' ');
  return out;
}

std::string RandomPaste(Random& r) {
  switch (r.Below(3)) {
    case 0: {  // any bytes, valid UTF-8 or not
      std::string out;
      // 0 to 12 bytes; with none, a paste over everything empties the field.
      for (int n = r.Below(13); n > 0; --n) out += static_cast<char>(r.Below(256));
      return out;
    }
    case 1: {
      static const char* const kPieces[] = {"0", "5", "9", ",", ".", " ", "-", "+", "E", "e", "ж",
                                            "€", "\t", "😀", "1e999", "٣", "\n", "'", "%s", "<b>"};
      std::string out;
      for (int n = r.Below(9); n > 0; --n) out += r.Pick(kPieces);
      return out;
    }
    default:
      return NumberLike(r);
  }
}

char32_t RandomKey(Random& r) {
  // Nothing in this list is a digit, a separator or the backspace, so the filter has to refuse
  // each one. The slash is the character just before 0, which tests the edge of the digit range.
  static const char32_t kOther[] = {U'-', U'+', U'e', U'E', U'a', U' ', U'\r', 3,    22,    24,
                                    26,   127,  U'б', U'Ж', U'€', U'٣', U'/',  U';', 0x1F600};
  // Out of 100: 40 digits, 12 full stops, 12 commas, 14 backspaces and 22 from the list, so that
  // fields mostly fill with text near a number.
  const int roll = r.Below(100);
  if (roll < 40) return static_cast<char32_t>(U'0' + r.Below(10));
  if (roll < 52) return U'.';
  if (roll < 64) return U',';
  if (roll < 78) return kBackspace;
  return r.Pick(kOther);
}

// Seconds as the nearest whole nanoseconds.
nanoseconds Ns(double seconds) { return nanoseconds(std::llround(seconds * 1e9)); }

nanoseconds RandomMs(Random& r, int maxMs) {
  // Whole microseconds from 1 µs up to maxMs; the + 1 rules out zero, so a late wake-up is really
  // late and a pause really passes time.
  return nanoseconds(static_cast<std::int64_t>(r.Below(maxMs * 1000) + 1) * 1000);
}

Event RandomEvent(Random& r) {
  struct Weight {
    Kind kind;
    int perMille;
  };
  static const Weight kWeights[] = {
      {Kind::Spin, 250},       {Kind::Start, 80},      {Kind::Reset, 40},       {Kind::Check, 60},
      {Kind::Key, 140},        {Kind::Paste, 30},      {Kind::TypeAnswer, 30},  {Kind::Calculator, 10},
      {Kind::Timer1Tick, 60},  {Kind::Timer2Tick, 40}, {Kind::StepOnTime, 80},  {Kind::StepLate, 30},
      {Kind::StepEarly, 30},   {Kind::Steps, 50},      {Kind::RunToEnd, 30},    {Kind::Pause, 20},
      {Kind::StaleWake, 17},   {Kind::Close, 3},
  };
  // The weights add up to 1000, but the sum is taken from the table, so a changed weight needs no
  // other edit.
  int total = 0;
  for (const Weight& w : kWeights) total += w.perMille;
  int roll = r.Below(total);
  Event e;
  // Walks the table, taking each weight off the roll: 300 is past Spin's 250, leaves 50, and 50 is
  // below Start's 80, so the event is a Start.
  for (const Weight& w : kWeights) {
    if (roll < w.perMille) {
      e.kind = w.kind;
      break;
    }
    roll -= w.perMille;
  }
  switch (e.kind) {
    case Kind::Spin:
      // Relies on the three spinners having the values 0 to 2, as the indexing of Model::position
      // does.
      e.spinner = static_cast<Spinner>(r.Below(3));
      e.delta = r.Percent(50) ? 1 : -1;
      // Long runs of clicks reach the ends of the ranges.
      e.count = r.Percent(70) ? 1 : 1 + r.Below(80);
      break;
    case Kind::Key:
      e.key = RandomKey(r);
      break;
    case Kind::Paste:
      e.text = RandomPaste(r);
      e.replace = r.Percent(50);
      break;
    case Kind::TypeAnswer:
      e.delta = r.Below(4);
      break;
    case Kind::StepLate:
      // Within a step, or far behind (a stalled machine).
      e.time = r.Percent(70) ? RandomMs(r, 30) : RandomMs(r, 3000);
      break;
    case Kind::StepEarly:
      // Half of the early wake-ups miss the deadline by at most 1000 ns, where a comparison in
      // coarser units would take them for punctual.
      e.time = r.Percent(50) ? nanoseconds(1 + r.Below(1000)) : RandomMs(r, 100);
      break;
    case Kind::Steps:
      e.count = 1 + r.Below(400);
      e.delta = 1 + r.Below(5);
      break;
    case Kind::RunToEnd:
      e.delta = 1 + r.Below(5);
      break;
    case Kind::Pause:
      e.time = RandomMs(r, 3000);
      break;
    case Kind::StaleWake:
      e.time = RandomMs(r, 100);
      break;
    default:
      break;
  }
  return e;
}

// Up to 200 events; once the window is closed only stale wake-ups follow.
std::vector<Event> Generate(std::uint64_t seed) {
  Random r(seed);
  const int length = 1 + r.Below(200);
  std::vector<Event> events;
  bool closed = false;
  while (static_cast<int>(events.size()) < length) {
    // Dispatch reports other kinds after a Close as a failure, so the generator must not make
    // them.
    if (closed) {
      Event stale;
      stale.kind = Kind::StaleWake;
      stale.time = RandomMs(r, 100);
      events.push_back(stale);
      continue;
    }
    events.push_back(RandomEvent(r));
    closed = events.back().kind == Kind::Close;
  }
  return events;
}

// What the laboratory should look like, worked out from the events alone.
struct Model {
  // Has a Closed that labtest::Phase lacks; Verify translates the other three for InPhase.
  enum class Phase { SettingUp, Running, Finished, Closed };
  Phase phase = Phase::SettingUp;
  // Set by the first reset and never cleared. It picks the History for InPhase, since Btn_prov is
  // on only until that reset outside the finished phase.
  bool resetSeen = false;
  // Indexed by Spinner: amplitude in cm, length in cm, number of oscillations, as they stand at
  // creation.
  int position[3] = {0, 100, 10};
  int amplitudePx = 1;
  int lengthPx = 500;
  int swingCount = 10;
  double stepTime = 0;
  int bobX = 100;
  // One ahead of stepCount during a run, because the first move is made by the start click and the
  // step is counted when its wake-up arrives.
  int moves = 0;       // bob moves of the current run
  int stepCount = 0;   // steps counted in the current run
  double elapsed = 0;  // elapsedTime
  std::string edit4 = "0";
  std::string verdict;
  bool edit6Visible = false;
  std::string edit6;
  bool label3Visible = false;
  Rgb label3 = kNavy;
  std::size_t messages = 0;
  std::string lastMessage;

  int& Position(Spinner s) { return position[static_cast<int>(s)]; }
};

constexpr int kPivotX = 100;
constexpr int kPivotY = 50;

// Computed in Extended and narrowed once at the end, because Verify compares it with the
// laboratory's value by ==. For 500 px and 50 px it is 2.0040285293 / 100 = 0.02004 s. The
// amplitude must not be 0; SpinOnce checks that before calling.
double StepTimeOf(int lengthPx, int amplitudePx) {
  return (ParseNumber("2,0040285293") * Sqrt(Extended(lengthPx) / 500) / (2 * amplitudePx)).ToDouble();
}

// |x - 100| must not exceed lengthPx, or the root is of a negative number; the ranges keep it at
// 50 against at least 125. For 500 px and x = 150 the root is 497.49, rounded to 497, so y is 547.
int CircleY(int lengthPx, int x) {
  const int dx = x - kPivotX;
  return static_cast<int>(std::lround(std::sqrt(static_cast<double>(lengthPx * lengthPx - dx * dx)))) + kPivotY;
}

// Where the bob is after `moves` moves of 2 px from the right end: a triangle
// wave of period 2 × amplitudePx moves.
int TriangleX(int amplitudePx, int moves) {
  // With amplitude 10 the period is 20 moves: 0 gives x = 110, 5 gives 100, 10 gives 90, 15 gives
  // 100 and 20 gives 110 again.
  const int phase = moves % (2 * amplitudePx);
  const int offset = phase <= amplitudePx ? amplitudePx - 2 * phase : 2 * (phase - amplitudePx) - amplitudePx;
  return kPivotX + offset;
}

// How often the sequences reached what the rules are about.
struct Coverage {
  long long finishedRuns = 0;
  long long resetsInRuns = 0;
  long long rightAnswers = 0;
  long long wrongAnswers = 0;
  long long emptyAnswers = 0;
  long long refusedTexts = 0;
  long long rangeEnds = 0;  // clicks past the end of a range
  long long earlyWakeUps = 0;
  long long fallenBehind = 0;  // held longer than a stall
  long long caughtUp = 0;      // stalls with steps passed unseen
  long long closes = 0;

  // A counter added to the struct has to be added here too, or its total stays 0 and the printed
  // figures and EXPECT_GT checks miss it.
  void Add(const Coverage& o) {
    finishedRuns += o.finishedRuns;
    resetsInRuns += o.resetsInRuns;
    rightAnswers += o.rightAnswers;
    wrongAnswers += o.wrongAnswers;
    emptyAnswers += o.emptyAnswers;
    refusedTexts += o.refusedTexts;
    rangeEnds += o.rangeEnds;
    earlyWakeUps += o.earlyWakeUps;
    fallenBehind += o.fallenBehind;
    caughtUp += o.caughtUp;
    closes += o.closes;
  }
};

// Everything a step must leave alone when it only waits.
struct Snapshot {
  LabState state;
  FakeWindow window;
  // Kept but left out of the comparison, so that two snapshots taken at different times can still
  // be equal. The check after closing needs this, as stale wake-ups move the clock on.
  TimePoint now;

  bool operator==(const Snapshot& o) const {
    const LabState& a = state;
    const LabState& b = o.state;
    const bool sameState = a.pivotX == b.pivotX && a.pivotY == b.pivotY && a.bobX == b.bobX && a.bobY == b.bobY &&
                           a.lengthPx == b.lengthPx && a.amplitudePx == b.amplitudePx && a.stepDx == b.stepDx &&
                           a.stepTime == b.stepTime && a.elapsedTime == b.elapsedTime &&
                           a.stepCount == b.stepCount && a.swingCount == b.swingCount && a.running == b.running;
    const FakeWindow& v = window;
    const FakeWindow& w = o.window;
    return sameState && v.positions == w.positions && v.texts == w.texts && v.enabled == w.enabled &&
           v.visible == w.visible && v.timers == w.timers && v.pictureLeft == w.pictureLeft &&
           v.pictureTop == w.pictureTop && v.focus == w.focus && v.label3Colour == w.label3Colour &&
           v.lines == w.lines && v.fills == w.fills && v.messages == w.messages && v.wake == w.wake;
  }
};

// Plays one sequence on a fresh laboratory and checks every rule after each
// event (and after each wake-up inside the events that deliver many).
class Player {
 public:
  Player() { m_.bobX = kPivotX; }

  // The message of the first broken rule, or nothing.
  std::optional<std::string> Play(const std::vector<Event>& events) {
    for (std::size_t i = 0; i < events.size(); ++i) {
      ++eventsRun_;
      // Counted from 1, to match the numbers in Listing.
      if (auto failure = Apply(events[i])) return "after event " + std::to_string(i + 1) + ": " + *failure;
    }
    return std::nullopt;
  }

  long long EventsRun() const { return eventsRun_; }
  long long WakeUps() const { return wakeUps_; }
  const Coverage& Reached() const { return reached_; }

 private:
  using Phase = Model::Phase;

  Snapshot Take() const { return {b_.state(), b_.window, b_.clock.now}; }

  std::optional<std::string> Apply(const Event& e) {
    // An exception becomes a failure text like a broken rule, so the sequence can still be
    // replayed and shortened. The ConversionError a refused answer should raise is caught in
    // CheckAnswer and does not get here.
    try {
      return Dispatch(e);
    } catch (const ConversionError& error) {
      return std::string("ConversionError escaped: ") + error.what();
    } catch (const std::exception& error) {
      return std::string("exception escaped: ") + error.what();
    }
  }

  std::optional<std::string> Dispatch(const Event& e) {
    if (m_.phase == Phase::Closed && e.kind != Kind::StaleWake) return "an event other than a wake-up after closing";
    switch (e.kind) {
      case Kind::Spin:
        // Each click is checked by itself, so a fault halfway through a long run of clicks is not
        // hidden by the later ones.
        for (int i = 0; i < e.count; ++i) {
          if (auto failure = SpinOnce(e.spinner, e.delta)) return failure;
        }
        return std::nullopt;
      case Kind::Start:
        return Start();
      case Kind::Reset:
        return Reset();
      case Kind::Check:
        return CheckAnswer();
      case Kind::Key:
        return Key(e.key);
      case Kind::Paste:
        return Paste(e.text, e.replace);
      case Kind::TypeAnswer:
        return TypeAnswer(e.delta);
      case Kind::Calculator:
        return Unchanged([] {});  // the window starts the calculator; the laboratory has no part in it
      case Kind::Timer1Tick:
        // A stopped timer delivers no tick, so the event is passed over without calling the
        // handler.
        if (!b_.window.timers.at(Timer::Timer1)) return std::nullopt;
        m_.edit4 = FormatFixed(m_.elapsed);
        b_.lab.Timer1Timer();
        return Verify();
      case Kind::Timer2Tick:
        if (!b_.window.timers.at(Timer::Timer2)) return std::nullopt;
        // A reset leaves the prompt blue, so the first tick after it gives navy, and the colour
        // alternates between green and navy from there.
        m_.label3 = m_.label3 == kNavy ? kGreen : kNavy;
        b_.lab.Timer2Timer();
        return Verify();
      case Kind::StepOnTime:
        return Step(nanoseconds(0));
      case Kind::StepLate:
        return Step(e.time);
      case Kind::StepEarly:
        return Step(-e.time);
      case Kind::Steps:
        return Steps(e.count, e.delta);
      case Kind::RunToEnd:
        // The count is only a ceiling; Steps ends when the run leaves no wake-up pending.
        return Steps(1 << 30, e.delta);
      case Kind::Pause:
        // A pending wake-up stays pending. If its deadline goes by during the pause, Step delivers
        // it late.
        b_.clock.now += e.time;
        return Verify();
      case Kind::StaleWake:
        return StaleWake(e.time);
      case Kind::Close:
        return Close();
    }
    return "unknown event";
  }

  template <typename Action>
  std::optional<std::string> Unchanged(Action action) {
    // For actions that must have no effect: compares everything but the clock before and after,
    // then lets Verify check against the model, which the caller has left as it was.
    const Snapshot before = Take();
    action();
    if (!(Take() == before)) return std::string("the laboratory or the window changed");
    return Verify();
  }

  std::optional<std::string> SpinOnce(Spinner s, int delta) {
    const Control control = ControlOf(s);
    const bool enabled = b_.window.enabled.at(control);
    const SpinnerRange range = RangeOf(s);
    const int to = m_.Position(s) + delta;
    // Decided before the click from the window's enabled flag and the model's position, then
    // compared with whether Spin says it ran the handler.
    const bool changes = enabled && to >= range.minimum && to <= range.maximum;
    if (!changes) {
      if (enabled) ++reached_.rangeEnds;
      // A disabled spinner, or one at the end of its range: nothing runs.
      bool ran = false;
      std::optional<std::string> failure = Unchanged([&] { ran = b_.Spin(s, delta); });
      if (ran) return std::string("a disabled spinner or one at its end ran its handler");
      return failure;
    }
    m_.Position(s) = to;
    switch (s) {
      case Spinner::UpDown1:
        m_.amplitudePx = to * 10;
        m_.lengthPx = m_.Position(Spinner::UpDown2) * 5;
        m_.bobX = kPivotX + m_.amplitudePx;
        // At amplitude 0 the step time would need a division by 0, so the one from the last
        // amplitude above 0 stays in force.
        if (m_.amplitudePx != 0) m_.stepTime = StepTimeOf(m_.lengthPx, m_.amplitudePx);
        break;
      case Spinner::UpDown2:
        m_.lengthPx = to * 5;
        // Uses the amplitude in force, not the spinner's. At creation that is 1 px, and after a
        // reset it is still the earlier one although the spinner shows 0: after 3 cm and a reset,
        // a new length gives the step time for 30 px. The bob keeps its x; Verify derives the new
        // y.
        if (m_.amplitudePx != 0) m_.stepTime = StepTimeOf(m_.lengthPx, m_.amplitudePx);
        break;
      case Spinner::UpDown3:
        m_.swingCount = to;
        break;
    }
    if (!b_.Spin(s, delta)) return std::string("the spinner did not run its handler");
    return Verify();
  }

  std::optional<std::string> Start() {
    if (!b_.window.enabled.at(Control::Btn_pusk)) return Unchanged([] {});
    // Read afresh from the spinner, which a reset may have put to 0 while amplitudePx kept its old
    // value. With 0 no run starts, but amplitudePx still becomes 0.
    m_.amplitudePx = m_.Position(Spinner::UpDown1) * 10;
    const TimePoint now = b_.clock.now;
    if (m_.amplitudePx != 0) {
      m_.phase = Phase::Running;
      m_.swingCount = m_.Position(Spinner::UpDown3);
      // The click itself makes the first move, one step time before the first wake-up is due.
      m_.moves = 1;
      m_.stepCount = 0;
    }
    b_.lab.Btn_puskClick();
    if (m_.amplitudePx != 0) {
      if (!b_.window.wake) return std::string("a run started without a pending wake-up");
      if (auto failure = DeadlineNear(*b_.window.wake, now, "the first step's deadline")) return failure;
      // Remembered so that Step can tell if something other than a wake-up shifted the deadline.
      deadline_ = *b_.window.wake;
    }
    return Verify();
  }

  // Has no check for a disabled button, unlike Start and CheckAnswer: a reset is delivered in each
  // phase before closing.
  std::optional<std::string> Reset() {
    if (m_.phase == Phase::Running) ++reached_.resetsInRuns;
    m_.phase = Phase::SettingUp;
    m_.resetSeen = true;
    m_.stepCount = 0;
    m_.moves = 0;
    m_.elapsed = 0;
    m_.edit4 = "0";
    m_.verdict.clear();
    m_.edit6Visible = false;
    m_.label3Visible = false;
    m_.label3 = kBlue;
    m_.lengthPx = m_.Position(Spinner::UpDown2) * 5;
    m_.bobX = kPivotX;
    // Only the position goes to 0. The model leaves amplitudePx, stepTime and swingCount alone,
    // and Verify holds the laboratory to that.
    m_.Position(Spinner::UpDown1) = 0;
    b_.lab.Btn_sbrosClick();
    return Verify();
  }

  std::optional<std::string> CheckAnswer() {
    if (!b_.window.enabled.at(Control::Btn_prov)) return Unchanged([] {});
    const std::string answer = b_.Text(TextControl::Edit5);
    // Before the first reset the button is on during setting up and running too; the answer field
    // is empty then, so the click ends here with a message box.
    if (answer.empty()) {
      ++reached_.emptyAnswers;
      ++m_.messages;
      m_.lastMessage = kNoResult;
      b_.lab.Btn_provClick();
      return Verify();
    }
    if (!IsNumberText(answer)) {
      ++reached_.refusedTexts;
      // The window's handler boundary shows the error; nothing may change.
      const Snapshot before = Take();
      std::string message;
      try {
        b_.lab.Btn_provClick();
        return "a pasted text that is no number was judged: " + Quoted(answer);
      } catch (const ConversionError& error) {
        message = error.what();
      }
      if (message != ConversionMessage(answer)) return "the error message is " + Quoted(message);
      if (!(Take() == before)) return std::string("a refused check changed something");
      return Verify();
    }
    const double given = ParseNumber(answer).ToDouble();
    // Judged by the time as shown, already rounded in the field, since that is the figure the
    // pupil works with.
    const Extended t = ParseNumber(m_.edit4);
    const Extended n = m_.Position(Spinner::UpDown3);
    const Extended k = Extended(m_.Position(Spinner::UpDown2)) / 100 * ParseNumber("39,4384");
    // With 10 oscillations, 100 cm and a shown time of 20,04: 100 · 39.4384 / 401.6016 = 9.8203,
    // which rounded to hundredths is 9,82.
    const double g = ((n * (n * k)) / (t * t)).ToDouble();
    // Going through text and back gives the number the same rounding as a typed answer, so the two
    // can be compared by ==.
    const double expected = ParseNumber(FormatFixed(g)).ToDouble();
    if (given == expected) {
      ++reached_.rightAnswers;
      // A correct answer already shown in Edit6 after a wrong try stays visible; only a reset
      // hides it.
      m_.verdict = kVerdictRight;
    } else {
      ++reached_.wrongAnswers;
      m_.verdict = kVerdictWrong;
      m_.edit6Visible = true;
      m_.edit6 = FormatGeneral(expected);
    }
    b_.lab.Btn_provClick();
    return Verify();
  }

  // What the field does with a character: the filter decides, and the field
  // takes what it lets through at the end of its text.
  std::optional<std::string> Key(char32_t key) {
    if (!b_.window.enabled.at(Control::Edit5)) return std::nullopt;  // a disabled field gets no keys
    std::string& text = b_.window.texts[TextControl::Edit5];
    char32_t expected = 0;
    if (key == kBackspace || (key >= U'0' && key <= U'9')) {
      expected = key;
    } else if (key == U'.' || key == U',') {
      // Either separator becomes a comma, but only while the text has none: after 9 a full stop
      // gives 9, and a second one is refused. A pasted comma counts as well.
      expected = text.find(',') == std::string::npos ? U',' : 0;
    }
    // Called before the field is changed, since the filter judges the key by the text as it stood.
    const char32_t taken = b_.lab.Edit5KeyPress(key);
    if (taken != expected) {
      char message[80];
      std::snprintf(message, sizeof message, "the filter gave U+%04X for U+%04X, not U+%04X", static_cast<unsigned>(taken),
                    static_cast<unsigned>(key), static_cast<unsigned>(expected));
      return std::string(message);
    }
    if (taken == kBackspace) {
      // One character off the end, however many bytes it has.
      while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
      if (!text.empty()) text.pop_back();
    } else if (taken != 0) {
      text += Utf8(taken);
    }
    return Verify();
  }

  std::optional<std::string> Paste(const std::string& pasted, bool replace) {
    if (!b_.window.enabled.at(Control::Edit5)) return std::nullopt;
    std::string& text = b_.window.texts[TextControl::Edit5];
    // Does not pass through Edit5KeyPress, so the field can hold text the key filter would refuse.
    // This is how CheckAnswer comes to meet texts that are not numbers.
    text = replace ? pasted : text + pasted;
    return Verify();
  }

  std::optional<std::string> TypeAnswer(int variant) {
    if (!b_.window.enabled.at(Control::Edit5)) return std::nullopt;
    // g = 4π²n²l/t² with π = 3.14, l in metres, rounded to hundredths.
    const double t = ParseNumber(b_.Text(TextControl::Edit4)).ToDouble();
    const double n = b_.window.positions.at(Spinner::UpDown3);
    const double l = b_.window.positions.at(Spinner::UpDown2) / 100.0;
    double g = 4 * 3.14 * 3.14 * n * n * l / (t * t);
    if (variant == 2) g += 0.01;
    char typed[64];
    // Variant 3 makes 09.8200 out of 9.82: other characters, same value.
    std::snprintf(typed, sizeof typed, variant == 3 ? "0%.2f00" : "%.2f", g);
    std::u32string keys;
    // One backspace per byte is at least one per character, so the field ends up empty; the
    // surplus ones fall on an empty text.
    for (std::size_t i = b_.Text(TextControl::Edit5).size(); i > 0; --i) keys += kBackspace;
    // Variant 1 leaves the full stop in, so turning it into a comma is up to the filter.
    for (const char* c = typed; *c; ++c) keys += (*c == '.' && variant != 1) ? U',' : static_cast<char32_t>(*c);
    for (char32_t key : keys) {
      if (auto failure = Key(key)) return failure;
    }
    return std::nullopt;
  }

  // The pending wake-up arrives `offset` after its deadline (before it, if
  // negative); the clock never goes back.
  std::optional<std::string> Step(nanoseconds offset) {
    if (!b_.window.wake) return std::nullopt;
    const TimePoint deadline = *b_.window.wake;
    // After a pause the clock may already be past the deadline; then even an event meant as early
    // or on time arrives late.
    b_.clock.now = std::max(b_.clock.now, deadline + offset);
    const TimePoint now = b_.clock.now;
    // Taken off before the call, as delivery uses it up. A wake-up found afterwards is therefore
    // one StepDue asked for.
    b_.window.wake.reset();
    ++wakeUps_;
    if (m_.phase != Phase::Running) return "a wake-up was pending outside a run";
    if (deadline != deadline_) return std::string("the pending deadline moved by itself");
    if (now < deadline) {
      ++reached_.earlyWakeUps;
      // Early: wait on for the same deadline, nothing else happens.
      Snapshot before = Take();
      // The snapshot was taken with the wake-up removed; putting the same deadline back makes it
      // the state that waiting on must produce.
      before.window.wake = deadline;
      b_.lab.StepDue();
      if (!(Take() == before)) return std::string("an early wake-up did more than wait on");
      return Verify();
    }
    // A stall up to 0.3 s is caught up: the steps whose time has passed are
    // counted, and the bob drawn where the next one due takes it. A longer
    // hold is not: the run goes on from now.
    const auto stepsOn = [&](int k) { return deadline + Ns(k * m_.stepTime); };
    // A deadline a nanosecond or two from now is one of either side in the
    // laboratory's own rounding: keep clear of it.
    for (int k = 1; stepsOn(k) <= now + nanoseconds(3); ++k) {
      // Moves the clock 5 ns past a step that is within 3 ns of it, so that model and laboratory
      // agree on whether its time has come.
      if (stepsOn(k) >= now - nanoseconds(3)) b_.clock.now = stepsOn(k) + nanoseconds(5);
    }
    const TimePoint woken = b_.clock.now;
    const bool held = woken - deadline > milliseconds(300);
    int passed = 0;  // steps counted unseen
    // The first turn counts the step that was due, each further turn one whose time has passed
    // too. With a step time of 20.04 ms and a wake-up 50 ms late, steps at 20.04 and 40.08 ms have
    // passed and 60.12 ms is still ahead: passed is 2, three steps are counted, and the next
    // deadline is 60.12 ms after the old one.
    for (;;) {
      ++m_.stepCount;
      // One step more than counted, because the bob is drawn where the next step takes it.
      m_.elapsed = (Extended(m_.stepCount + 1) * m_.stepTime).ToDouble();
      // Tested before the break below, so the last step ends the run after a long hold as well.
      // For 5 cm and 10 oscillations that is step 2 · 50 · 10 = 1000.
      if (m_.stepCount == 2 * m_.amplitudePx * m_.swingCount) {
        ++reached_.finishedRuns;
        m_.phase = Phase::Finished;
        // The final time counts the steps made, without the extra one in elapsed: 1000 steps of
        // 20.04 ms show as 20.04 s.
        m_.edit4 = FormatFixed((Extended(2 * m_.amplitudePx * m_.swingCount) * m_.stepTime).ToDouble());
        // The count is a whole number of periods here, so the bob comes to rest at the right end.
        m_.bobX = TriangleX(m_.amplitudePx, m_.stepCount);
        m_.stepCount = 0;
        m_.moves = 0;
        m_.label3Visible = true;
        b_.lab.StepDue();
        return Verify();
      }
      // After a hold only the one due step is counted, however many others would have fitted in.
      if (held || stepsOn(passed + 1) > woken) break;
      ++passed;
      ++m_.moves;
    }
    ++m_.moves;
    const int fillsBefore = b_.window.fills;
    b_.lab.StepDue();
    if (!b_.window.wake) return std::string("a run went on without a pending wake-up");
    // Steps that are caught up must not be drawn one by one: a wake-up redraws the scene once,
    // whatever it counted.
    if (b_.window.fills != fillsBefore + 1) return std::string("a wake-up did not clear the canvas once");
    std::optional<std::string> failure;
    if (held) {
      ++reached_.fallenBehind;
      failure = DeadlineNear(*b_.window.wake, woken, "the next deadline after a hold");
    } else {
      if (passed > 0) ++reached_.caughtUp;
      failure = DeadlineNear(*b_.window.wake, stepsOn(passed), "the next deadline on the schedule");
    }
    if (failure) return failure;
    // Takes over the laboratory's own value, so the nanosecond or two DeadlineNear allows does not
    // add up in the model.
    deadline_ = *b_.window.wake;
    return Verify();
  }

  // The deadline is one step time after `from`, to the rounding of a
  // nanosecond or two.
  std::optional<std::string> DeadlineNear(TimePoint deadline, TimePoint from, const char* what) const {
    const double gap = std::chrono::duration<double>(deadline - from).count();
    if (std::fabs(gap - m_.stepTime) <= 2e-9) return std::nullopt;
    std::ostringstream out;
    out << what << " is " << static_cast<double>(gap) << " s on, not the step time " << m_.stepTime;
    return out.str();
  }

  std::optional<std::string> Steps(int count, int tickEvery) {
    for (int i = 1; i <= count && b_.window.wake; ++i) {
      if (auto failure = Step(nanoseconds(0))) return "wake-up " + std::to_string(i) + ": " + *failure;
      // Timer1 is off once the last step is done; a tick then would replace the final time with
      // the elapsed one, a step longer.
      if (i % tickEvery == 0 && b_.window.timers.at(Timer::Timer1)) {
        m_.edit4 = FormatFixed(m_.elapsed);
        b_.lab.Timer1Timer();
        if (auto failure = Verify()) return "Timer1 after wake-up " + std::to_string(i) + ": " + *failure;
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> StaleWake(nanoseconds after) {
    // Ignored while a wake-up is pending, as StepDue would then be early or due rather than
    // unasked for.
    if (b_.window.wake) return std::nullopt;  // the wake-up asked for is still to come
    b_.clock.now += after;
    ++wakeUps_;
    // StepDue must recognise by itself that nothing is waiting, both outside a run and after
    // FormClose.
    return Unchanged([&] { b_.lab.StepDue(); });
  }

  std::optional<std::string> Close() {
    ++reached_.closes;
    // During a run the model follows the bob by its moves alone, so bobX has to be filled in
    // before the phase changes; Verify compares it in the other phases.
    if (m_.phase == Phase::Running) m_.bobX = TriangleX(m_.amplitudePx, m_.moves);  // stays where it was
    b_.lab.FormClose();
    // The window stops its timers as it closes.
    b_.window.timers[Timer::Timer1] = false;
    b_.window.timers[Timer::Timer2] = false;
    m_.phase = Phase::Closed;  // a run ends where it was, its steps counted so far
    // Taken after the timers are off, so that Verify can hold each later stale wake-up to exactly
    // this picture.
    closed_ = Take();
    return Verify();
  }

  // Every rule, against the state, the window and the model.
  std::optional<std::string> Verify() const {
    const char* broken = nullptr;
    const auto expect = [&](bool ok, const char* rule) {
      // Keeps the first broken rule only. The later conditions are still evaluated, so each must
      // be able to run after an earlier one has failed, as the tests for an empty list of lines
      // do.
      if (!ok && !broken) broken = rule;
    };
    const LabState& s = b_.state();
    const FakeWindow& w = b_.window;

    // The state.
    expect(s.pivotX == kPivotX && s.pivotY == kPivotY, "the suspension point moved");
    expect(s.running == 0 || s.running == 1, "running is not a flag");
    expect(s.stepDx == 2 || s.stepDx == -2, "stepDx is not ±2");
    expect(s.amplitudePx == m_.amplitudePx, "amplitudePx is not what the settings made it");
    // The 1 px of creation is the exception; 0 passes as a multiple of 10.
    expect(s.amplitudePx % 10 == 0 || s.amplitudePx == 1, "amplitudePx is not a multiple of 10");
    expect(s.lengthPx == m_.lengthPx, "lengthPx is not what the settings made it");
    expect(s.swingCount == m_.swingCount, "swingCount is not the set number");
    expect(s.stepTime == m_.stepTime, "stepTime is not the one of the settings");
    // During a run the bob is checked against TriangleX further down instead.
    expect(s.bobX == m_.bobX || m_.phase == Phase::Running, "the bob is not where the settings put it");
    // 50 px is the widest amplitude, 5 cm, and 125 px the shortest thread, 25 cm.
    expect(std::abs(s.bobX - s.pivotX) <= 50 && s.lengthPx >= 125, "the bob is off its range");
    expect(s.bobY == CircleY(s.lengthPx, s.bobX), "the bob is not on the circle");
    expect(s.bobY == b_.lab.ThreadEndY(s.bobX), "bobY is not ThreadEndY(bobX)");
    expect(s.elapsedTime == m_.elapsed, "elapsedTime is not the counted time");
    expect(s.stepCount == m_.stepCount, "stepCount is not the steps counted");
    if (m_.phase == Phase::Running) {
      expect(s.running == 1, "running is 0 during a run");
      expect(s.amplitudePx > 0 && s.amplitudePx % 10 == 0, "a run with an amplitude that is not 1 to 5 cm");
      // The bob starts at a multiple of 10 px from the pivot and moves 2 px at a time, so the
      // distance stays even.
      expect((s.bobX - s.pivotX) % 2 == 0, "bobX - pivotX is odd during a run");
      expect(std::abs(s.bobX - s.pivotX) <= s.amplitudePx, "the bob swings past the amplitude");
      expect(s.bobX == TriangleX(s.amplitudePx, m_.moves), "the bob is not where its steps took it");
      // Strictly below, because the last step ends the run and sets the count back to 0.
      expect(s.stepCount < 2 * s.amplitudePx * s.swingCount, "the run went past its last step");
      expect(s.stepTime > 0, "a run with no step time");
    } else {
      expect(s.running == 0, "running is 1 outside a run");
    }

    // The scene: the thread ends at the bob, the ball is centred on it and
    // the shadow sits beside the ball on the floor.
    expect(!w.lines.empty() && w.lines.size() <= 2, "not one thread on the canvas");
    for (const Line& line : w.lines) {
      expect(line.from == Point{kPivotX, kPivotY} && line.pen == kBlack, "a thread not from the pivot in black");
    }
    // The last line drawn is the thread as it now hangs.
    expect(!w.lines.empty() && w.lines.back().to == Point{s.bobX, s.bobY}, "the thread does not end at the bob");
    expect(w.pictureLeft.at(Picture::Img_ball) == s.bobX + 5 && w.pictureTop.at(Picture::Img_ball) == s.bobY + 51,
           "the ball is not centred on the thread end");
    expect(w.pictureLeft.at(Picture::Img_ten) == w.pictureLeft.at(Picture::Img_ball) - 4 &&
               w.pictureTop.at(Picture::Img_ten) == 640,
           "the shadow is not beside the ball on the floor");

    // The spinners.
    for (Spinner sp : {Spinner::UpDown1, Spinner::UpDown2, Spinner::UpDown3}) {
      const SpinnerRange range = RangeOf(sp);
      const int p = w.positions.at(sp);
      expect(p == m_.position[static_cast<int>(sp)], "a spinner is not at its position");
      expect(p >= range.minimum && p <= range.maximum, "a spinner is out of its range");
    }

    // The phase table.
    const History history = m_.resetSeen ? History::AfterReset : History::FromStartUp;
    if (m_.phase == Phase::Closed) {
      expect(!w.wake, "a wake-up is pending after closing");
      if (closed_) expect(Take() == *closed_, "something changed after closing");
    } else {
      // Inside Player the plain name Phase means Model::Phase, so the one InPhase takes has to be
      // qualified.
      const labtest::Phase phase = m_.phase == Phase::SettingUp ? labtest::Phase::SettingUp
                                   : m_.phase == Phase::Running ? labtest::Phase::Running
                                                                : labtest::Phase::Finished;
      const ::testing::AssertionResult inPhase = InPhase(b_, phase, history);
      expect(static_cast<bool>(inPhase), inPhase.message());
    }
    expect(w.visible.at(Control::Label3) == m_.label3Visible, "the prompt's visibility is wrong");
    expect(w.label3Colour == m_.label3, "the prompt's colour is wrong");

    // The fields.
    expect(w.texts.at(TextControl::Edit4) == m_.edit4, "the time field does not show the time");
    // The finished phase is the one in which text can be entered, and closing leaves it there; a
    // reset has to empty the field.
    expect(m_.phase == Phase::Finished || m_.phase == Phase::Closed || w.texts.at(TextControl::Edit5).empty(),
           "the answer field holds text outside the answer entry");
    expect(w.texts.at(TextControl::Lbl_vern) == m_.verdict, "the verdict is wrong");
    expect(w.visible.at(Control::Edit6) == m_.edit6Visible, "the correct answer's visibility is wrong");
    expect(!m_.edit6Visible || w.texts.at(TextControl::Edit6) == m_.edit6, "the correct answer is not the expected value");
    expect(w.messages.size() == m_.messages && (m_.messages == 0 || w.messages.back() == m_.lastMessage),
           "the message boxes are wrong");

    if (!broken) return std::nullopt;
    std::ostringstream out;
    // In the order of Model::Phase, whose value is the index.
    static const char* const kPhases[] = {"setting up", "running", "finished", "closed"};
    out << broken << " (phase " << kPhases[static_cast<int>(m_.phase)] << ", bobX " << s.bobX << ", stepCount " << s.stepCount
        << ", running " << s.running << ", time field " << Quoted(w.texts.at(TextControl::Edit4)) << ", model "
        << Quoted(m_.edit4) << ")";
    return out.str();
  }

  Bench b_;
  Model m_;
  TimePoint deadline_{};
  // Empty until Close has taken it, which keeps the comparison in Verify from running before there
  // is anything to compare with.
  std::optional<Snapshot> closed_;
  long long eventsRun_ = 0;
  long long wakeUps_ = 0;
  Coverage reached_;
};

std::optional<std::string> Replay(const std::vector<Event>& events) {
  // A new Player means a new Bench and Model, so nothing carries over from one replay to the next.
  Player player;
  return player.Play(events);
}

std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  // Unset and empty both give the fallback; text that does not begin with a number gives 0.
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

std::string Listing(const std::vector<Event>& events) {
  std::ostringstream out;
  for (std::size_t i = 0; i < events.size(); ++i) out << "  " << i + 1 << ". " << Describe(events[i]) << "\n";
  return out.str();
}

// The shortest failing prefix, replayed from the seed; then, dropping single
// events where the failure stays, a shorter sequence still.
std::string Explain(std::uint64_t seed, const std::vector<Event>& events) {
  std::vector<Event> prefix;
  std::string failure;
  // Tries 1, 2, 3 and more events, each time from a fresh start, so the first that fails is the
  // shortest.
  for (std::size_t n = 1; n <= events.size(); ++n) {
    const std::vector<Event> candidate(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(n));
    if (auto f = Replay(candidate)) {
      prefix = candidate;
      failure = *f;
      break;
    }
  }
  if (prefix.empty()) return "the failure did not come back on replay: seed " + std::to_string(seed);
  std::vector<Event> reduced = prefix;
  // Starts at the last event but one, since the failure shows on the last: with 5 events i runs 3,
  // 2, 1, 0, and with one event the loop does not run. Going downwards, an erased event does not
  // shift those still to be tried.
  for (std::size_t i = reduced.size() - 1; i-- > 0;) {
    std::vector<Event> shorter = reduced;
    shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(i));
    // Whatever failure remains is accepted, even a different one, so the report replays the
    // reduced sequence for its own message.
    if (Replay(shorter)) reduced = shorter;
  }
  std::ostringstream out;
  out << "seed " << seed << " (replay: RANDOM_USE_SEED=" << seed << " RANDOM_USE_SEQUENCES=1)\n"
      << failure << "\nshortest failing prefix, " << prefix.size() << " events:\n"
      << Listing(prefix);
  if (reduced.size() < prefix.size()) {
    out << "the same prefix without the events the failure does not need, " << reduced.size() << " events:\n"
        << Listing(reduced) << "which fails " << *Replay(reduced) << "\n";
  }
  return out.str();
}

TEST(RandomUse, EveryRuleHoldsAfterEveryEvent) {
  const std::uint64_t sequences = FromEnvironment("RANDOM_USE_SEQUENCES", 2000);
  const std::uint64_t firstSeed = FromEnvironment("RANDOM_USE_SEED", 1);
  long long events = 0;
  long long wakeUps = 0;
  Coverage reached;
  int failures = 0;
  // Stops after three failures, as explaining each takes many replays.
  for (std::uint64_t i = 0; i < sequences && failures < 3; ++i) {
    const std::uint64_t seed = firstSeed + i;
    const std::vector<Event> sequence = Generate(seed);
    Player player;
    const std::optional<std::string> failure = player.Play(sequence);
    events += player.EventsRun();
    wakeUps += player.WakeUps();
    reached.Add(player.Reached());
    if (failure) {
      ++failures;
      ADD_FAILURE() << Explain(seed, sequence);
    }
  }
  std::printf("random use: %llu sequences from seed %llu, %lld events, %lld step wake-ups\n",
              static_cast<unsigned long long>(sequences), static_cast<unsigned long long>(firstSeed), events,
              wakeUps);
  std::printf("  reached: %lld whole runs, %lld resets in a run, %lld right / %lld wrong / %lld empty answers, "
              "%lld refused texts, %lld clicks past a range end, %lld early and %lld far late wake-ups, "
              "%lld stalls caught up, %lld closes\n",
              reached.finishedRuns, reached.resetsInRuns, reached.rightAnswers, reached.wrongAnswers,
              reached.emptyAnswers, reached.refusedTexts, reached.rangeEnds, reached.earlyWakeUps,
              reached.fallenBehind, reached.caughtUp, reached.closes);
  RecordProperty("sequences", std::to_string(sequences));
  RecordProperty("events", std::to_string(events));
  // A generator that no longer reaches these would leave their rules untried.
  if (sequences >= 1000) {
    // Asked only of large runs: a replay of a single seed cannot be expected to reach every
    // situation.
    EXPECT_GT(reached.finishedRuns, 0);
    EXPECT_GT(reached.resetsInRuns, 0);
    EXPECT_GT(reached.rightAnswers, 0);
    EXPECT_GT(reached.wrongAnswers, 0);
    EXPECT_GT(reached.emptyAnswers, 0);
    EXPECT_GT(reached.refusedTexts, 0);
    EXPECT_GT(reached.rangeEnds, 0);
    EXPECT_GT(reached.earlyWakeUps, 0);
    EXPECT_GT(reached.fallenBehind, 0);
    EXPECT_GT(reached.caughtUp, 0);
    EXPECT_GT(reached.closes, 0);
  }
}

}  // namespace
}  // namespace labtest
