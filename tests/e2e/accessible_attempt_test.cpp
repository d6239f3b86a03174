// Whole attempts by a pupil who cannot use the mouse, and by one who cannot
// see the screen: the first with keys alone, the second through the
// accessibility layer alone, from the settings to the verdict.

#include <gtest/gtest.h>

#include <QJsonArray>

#include <string>

#include "tests/e2e/program_session.h"
#include "tests/e2e/pupil_steps.h"

namespace {

using e2e::Button;
using e2e::Field;
using e2e::ProgramSession;
using e2e::Selector;
using namespace e2e::names;
using namespace std::chrono_literals;

Selector Spinner(const char* name) { return {{"role", "spin button"}, {"name", QString::fromUtf8(name)}}; }

bool Focused(ProgramSession& s, const Selector& selector) { return s.WaitState(selector, "focused"); }

// As a window manager would, the X server gives the new window the focus,
// which the window puts on the amplitude's spinner.
void StartFocused(ProgramSession& s) {
  s.Start();
  const std::optional<e2e::WindowGeometry> window = s.ProgramWindow();
  ASSERT_TRUE(window.has_value());
  ASSERT_EQ(s.xvfb().Run({"xdotool", "windowfocus", "--sync", std::to_string(window->id)}).exitCode, 0);
  ASSERT_TRUE(Focused(s, Spinner(kAmplitudeSpinner)));
}

TEST(AccessibleAttemptTest, WholeAttemptWithKeysAlone) {
  ProgramSession s;
  StartFocused(s);
  if (HasFatalFailure()) return;
  s.Key({"Up"});
  EXPECT_TRUE(s.WaitText(Field(kAmplitude), "1"));
  s.Key({"Tab"}, 3);  // the amplitude and length fields, the length spinner
  ASSERT_TRUE(Focused(s, Spinner(kLengthSpinner)));
  s.Key({"Down"}, 75);
  EXPECT_TRUE(s.WaitText(Field(kLength), "25"));
  s.Key({"Tab"}, 2);
  ASSERT_TRUE(Focused(s, Spinner(kSwingsSpinner)));
  s.Key({"Down"}, 5);
  EXPECT_TRUE(s.WaitText(Field(kSwings), "5"));
  s.Key({"Tab"}, 3);  // the time field, the instructions, then the first button
  ASSERT_TRUE(Focused(s, Button(kStart)));

  s.Key({"space"});
  ASSERT_TRUE(s.WaitState(Button(kStart), "enabled", false)) << "Space starts the run";
  ASSERT_EQ(e2e::WaitForRunEnd(s), e2e::kShortestRunTime);
  ASSERT_TRUE(Focused(s, Field(kAnswer)));
  s.Type("9.82");
  ASSERT_TRUE(s.WaitText(Field(kAnswer), e2e::kShortestRunAnswer));
  s.Key({"Return"});
  EXPECT_TRUE(s.WaitName(e2e::Verdict(), e2e::kRight)) << "Enter in the answer field checks it";
  EXPECT_EQ(s.TextOf(Field(kAnswer)), e2e::kShortestRunAnswer) << "and types nothing";

  // Back past "Выход" to "сброс".
  s.Key({"shift+Tab"}, 2);
  ASSERT_TRUE(Focused(s, Button(kReset)));
  s.Key({"Return"});
  EXPECT_TRUE(s.WaitText(Field(kTime), "0"));
  EXPECT_TRUE(s.WaitState(Button(kStart), "enabled"));
  EXPECT_EQ(s.Find(e2e::Verdict()).name, "");

  s.Key({"Escape"});
  const std::optional<int> status = s.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(e2e::ExitedWith(status, 0));
}

struct Event {
  std::string type;
  std::string role;
  std::string name;
  int detail1 = 0;  // of a state change: 1 set, 0 cleared
};

// The events collected since the last call, waiting until one from a source
// matching `until` has come.
std::vector<Event> Events(ProgramSession& s, const QJsonObject& until, bool* met,
                          std::chrono::milliseconds timeout = 10s) {
  const QJsonObject reply =
      s.Ask({{"cmd", "events"}, {"until", until}, {"timeout", static_cast<double>(timeout.count()) / 1000}},
            timeout + 30s);
  *met = reply.value("met").toBool();
  std::vector<Event> events;
  for (const QJsonValue& v : reply.value("events").toArray()) {
    const QJsonObject e = v.toObject();
    events.push_back({e.value("type").toString().toStdString(), e.value("role").toString().toStdString(),
                      e.value("name").toString().toStdString(), e.value("detail1").toInt()});
  }
  return events;
}

void Act(ProgramSession& s, const Selector& selector, const char* action = "Press") {
  // A refused action shows here, not as a later timeout.
  EXPECT_TRUE(s.Ask({{"cmd", "act"}, {"sel", selector}, {"action", action}}).value("done").toBool()) << action;
}

// 75 quick presses on the length's spinner: the accessibility bus hears of
// the burst's first value and of the settled one, not of each step.
TEST(AccessibleAttemptTest, ABurstOfKeysReachesTheBusAsAFewChanges) {
  ProgramSession s;
  StartFocused(s);
  if (HasFatalFailure()) return;
  s.Key({"Tab"}, 3);
  ASSERT_TRUE(Focused(s, Spinner(kLengthSpinner)));
  s.Ask({{"cmd", "listen"}, {"events", QJsonArray{"object:property-change:accessible-value", "object:text-changed"}}});
  s.Key({"Down"}, 75);
  ASSERT_TRUE(s.WaitText(Field(kLength), "25"));
  bool met = false;
  const std::vector<Event> events =
      Events(s, {{"type", "object:text-changed:insert"}, {"name", kLength}, {"any_data", "25"}}, &met);
  EXPECT_TRUE(met) << "the settled text reaches the bus";
  int values = 0;
  int texts = 0;
  for (const Event& e : events) {
    if (e.type.rfind("object:property-change:accessible-value", 0) == 0 && e.name == kLengthSpinner) ++values;
    if (e.type.rfind("object:text-changed", 0) == 0 && e.name == kLength) ++texts;
  }
  RecordProperty("value_events", values);
  RecordProperty("text_events", texts);
  EXPECT_GE(values, 1);
  // Each step of the burst would be 75 of each.
  EXPECT_LE(values, 15) << "value changes";
  EXPECT_LE(texts, 2 * 15) << "a delete and an insert per update";
}

TEST(AccessibleAttemptTest, WholeAttemptThroughTheAccessibilityLayerAlone) {
  ProgramSession s;
  s.Start();
  s.Ask({{"cmd", "listen"},
         {"events", QJsonArray{"object:property-change:accessible-name", "object:text-changed", "window:create",
                               "object:state-changed:showing"}}});

  const std::vector<e2e::Node> frames = s.FindAll({{"role", "frame"}});
  ASSERT_EQ(frames.size(), 1u) << "the window is a frame";
  EXPECT_EQ(frames[0].name, "Виртуальная лаборатория  (Лукомов, МОУ \"Ирбис\", г. Тихоборск, 2011г.)");
  EXPECT_EQ(s.Find({{"role", "label"}, {"description", "Ускорение свободного падения"}}).name,
            "Ускорение свободного падения :")
      << "read without the spaces and the line break that lay it out";

  // The instructions, formulas in words and every step, as a text of the
  // lines drawn, one below the other.
  const Selector instructions = {{"role", "text"}, {"name", "Описание работы"}};
  const e2e::Node viewer = s.Find(instructions);
  ASSERT_TRUE(viewer.found);
  EXPECT_TRUE(viewer.Has("read-only") && viewer.Has("multi-line") && viewer.Has("focusable"));
  for (const char* words : {"T равно 2 пи корень из l на g", "g равно 4 пи квадрат n квадрат l на t квадрат",
                            "в метрах", "π = 3,14", "до сотых долей", "9. Показать работу преподавателю."}) {
    EXPECT_NE(viewer.text.find(words), std::string::npos) << words;
  }
  const QJsonArray lines = s.Ask({{"cmd", "lines"}, {"sel", instructions}})["lines"].toArray();
  ASSERT_EQ(lines.size(), 25);
  EXPECT_EQ(lines[0].toObject()["text"].toString(),
            QString::fromUtf8("Цель: вычислить ускорение свободного падения с помощью "));
  EXPECT_EQ(lines[7].toObject()["text"].toString(), QString::fromUtf8("T равно 2 пи корень из l на g\n"));
  int above = viewer.extents.y - 1;
  for (const QJsonValue& line : lines) {
    const int top = line.toObject()["extents"].toArray()[1].toInt();
    EXPECT_GT(top, above) << line.toObject()["text"].toString().toStdString();
    above = top;
  }

  // A check before any run: the message box is an alert, read and closed.
  Act(s, Button(kCheck));
  const Selector message = {{"role", "label"}, {"name", "Не введен результат!!!"}};
  ASSERT_TRUE(s.WaitPresent(message));
  const Selector box = {{"role", "alert"}, {"name", QString::fromStdString(s.Find(message).parent)}};
  EXPECT_TRUE(s.Find(box).found) << "the message box reaches the accessibility layer as an alert";
  bool told = false;
  QJsonObject shown = box;
  shown.insert("type", "object:state-changed:showing");
  Events(s, shown, &told);
  EXPECT_TRUE(told) << "screen readers are told that an alert has appeared";
  Act(s, Button("OK"));
  ASSERT_TRUE(s.WaitPresent(message, false));

  // The settings through their values; the fields show them.
  for (auto [spinner, field, value] : {std::tuple{kLengthSpinner, kLength, 25}, {kSwingsSpinner, kSwings, 5},
                                       {kAmplitudeSpinner, kAmplitude, 1}}) {
    s.Ask({{"cmd", "set_value"}, {"sel", Spinner(spinner)}, {"value", value}});
    EXPECT_TRUE(s.WaitText(Field(field), std::to_string(value))) << field;
  }

  bool met = false;
  Act(s, Button(kStart));
  ASSERT_TRUE(s.WaitState(Field(kAnswer), "enabled", true, e2e::kRunTimeout)) << "the run ends";
  // The last thinned update comes late: wait for the one bearing the final text.
  const std::string time = s.TextOf(Field(kTime));
  const std::vector<Event> duringRun =
      Events(s, {{"name", kTime}, {"any_data", QString::fromStdString(time)}}, &met);
  EXPECT_TRUE(met) << "the time field's final text " << time << " is announced";
  int timeUpdates = 0;
  for (const Event& e : duringRun) {
    if (e.type.rfind("object:text-changed", 0) == 0 && e.name == kTime) ++timeUpdates;
  }
  // A run of about 5 s repaints the field some 250 times; screen readers hear
  // of it about once a second.
  RecordProperty("time_field_text_events", timeUpdates);
  EXPECT_GE(timeUpdates, 2);
  EXPECT_LE(timeUpdates, 2 * 8) << "a delete and an insert per update, at most one update a second";

  EXPECT_EQ(time, e2e::kShortestRunTime);
  s.Ask({{"cmd", "set_text"}, {"sel", Field(kAnswer)}, {"text", e2e::kShortestRunAnswer}});
  ASSERT_TRUE(s.WaitText(Field(kAnswer), e2e::kShortestRunAnswer));

  // Each check is announced, the same verdict twice too: a notification that
  // appears. The events of both checks are counted together, so a late event
  // of the first cannot stand in for the second.
  Events(s, {}, &met, 0ms);
  const char* showing = "object:state-changed:showing";
  const QJsonObject verdict = {{"type", showing}, {"role", "notification"}, {"name", e2e::kRight}, {"detail1", 1}};
  int announced = 0;
  for (int check = 1; check <= 2; ++check) {
    SCOPED_TRACE("check " + std::to_string(check));
    Act(s, Button(kCheck));
    for (const Event& e : Events(s, verdict, &met)) {
      if (e.type == showing && e.role == "notification" && e.name == e2e::kRight && e.detail1 == 1) ++announced;
    }
    EXPECT_TRUE(met) << "the verdict is announced";
  }
  EXPECT_GE(announced, 2) << "both checks are announced";

  Act(s, Button(kReset));
  EXPECT_TRUE(s.WaitText(Field(kTime), "0"));
  EXPECT_TRUE(s.WaitState(Button(kStart), "enabled"));
}

}  // namespace
