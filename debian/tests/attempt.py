#!/usr/bin/python3
"""A whole attempt with the installed pendulum-lab, through the
accessibility layer as a screen reader user would make it: the shortest
settings (1 cm, 25 cm, 5 oscillations), a run, the right answer judged
right, a reset, and the exit button; the display is switched to 1024x768 while the
laboratory runs and given back at the end. Runs on a session bus and an X
display of its own (debian/tests/attempt)."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import atspi_probe as probe  # noqa: E402


def screen():
    out = subprocess.run(["xrandr", "--query"], check=True, capture_output=True, text=True).stdout
    return out.split(", current ")[1].split(",")[0].replace(" ", "")


def check(condition, what):
    if not condition:
        sys.exit("FAIL: " + what)
    print("ok: " + what)


def wait(sel, until, what, timeout=30):
    check(probe.wait(sel, until, timeout)["met"], what)


def press(name):
    check(probe.act({"role": "push button", "name": name}, "Press")["done"], "pressed " + name)


def field(name):
    return {"role": "text", "name": name}


before = screen()
probe.desktop().get_child_count()  # the accessibility bus, before the program
lab = subprocess.Popen(
    ["pendulum-lab"], env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", LANG="C.UTF-8")
)
probe.wait_app(60)
check(screen() == "1024x768", "the display is switched to 1024x768 (was %s)" % before)

for spinner, name, value in [
    ("Изменить длину нити", "Длина нити, см", 25),
    ("Изменить число колебаний", "Число колебаний", 5),
    ("Изменить амплитуду", "Амплитуда, см", 1),
]:
    probe.handle({"cmd": "set_value", "sel": {"role": "spin button", "name": spinner}, "value": value})
    wait(field(name), {"text": str(value)}, "%s shows %d" % (name, value))

press("пуск")
wait(field("Ваш результат"), {"state": "enabled", "is": True}, "the run ends", timeout=60)
wait(field("Время колебаний, с"), {"text": "5,01"}, "the run took 5,01 s")
probe.handle({"cmd": "set_text", "sel": field("Ваш результат"), "text": "9,82"})
press("проверить")
wait({"role": "label", "description": "Результат проверки", "name": "Верно!!!"}, {"present": True}, "9,82 is judged right")
press("сброс")
wait(field("Время колебаний, с"), {"text": "0"}, "the reset clears the time")

press("Выход")
check(lab.wait(timeout=30) == 0, "the laboratory ends with status 0")
check(screen() == before, "the display is given back (%s)" % before)
