#!/usr/bin/python3
"""Reads the laboratory through the accessibility layer (AT-SPI) for the
end-to-end tests.

Runs inside the test's own session bus and answers one JSON request per line
on stdin with one JSON line on the descriptor given as its argument (stdout
when there is none; the bus daemons started under it print to stdout too).
A selector names a control the way a screen reader user would find it; a
role is named by its Atspi.Role, in lower case with spaces (PUSH_BUTTON is
"push button"), whatever name the installed library gives it:

    {"role": "push button", "name": "пуск"}
    {"role": "push button", "name": "больше", "parent": "Изменить амплитуду"}
    {"role": "label", "description": "Результат проверки"}
    {"role": "label", "name_contains": "is not a valid"}

Requests:
    {"cmd": "app", "timeout": s}        wait until the program's window is there
    {"cmd": "find", "sel": {...}}        the first match, or {"found": false}
    {"cmd": "find_all", "sel": {...}}    every match
    {"cmd": "wait", "sel": {...}, "until": {...}, "timeout": s}
        until: {"text": t}, {"text_not": t}, {"name": t}, {"state": nick, "is": bool},
               {"present": bool}, {"extents": [x, y, w, h]}
        answers {"met": bool, "node": {...} or null}
    {"cmd": "act", "sel": {...}, "action": name}   do the named action
    {"cmd": "set_value", "sel": {...}, "value": v} through the Value interface
    {"cmd": "set_text", "sel": {...}, "text": t}   through the EditableText interface
    {"cmd": "lines", "sel": {...}}     the text's lines as its Text interface
        breaks them: {"lines": [{"text", "start", "end", "extents"}, ...]},
        "extents" those of the line's first character on the screen
    {"cmd": "listen", "events": [type, ...]}       collect these events from now on
    {"cmd": "events", "until": {...}, "timeout": s}
        the events collected so far, waiting until one matches the selector
        `until` (on its source; "any_data" matches the event's data,
        "detail1" its first detail: 1 for a state set, 0 for one cleared);
        answers {"met": bool, "events": [...]} and forgets them
    {"cmd": "quit"}

A control is described as {"found", "role", "name", "description", "parent",
"states", "extents", "text", "actions"}.
"""

import json
import os
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Newer introspection data marks Action.get_action_name deprecated, although
# it is the only call for an action's name there is; the warnings would only
# clutter stderr.
warnings.simplefilter("ignore", DeprecationWarning)

APP_NAME = "pendulum-lab"
POLL_SECONDS = 0.03


def desktop():
    return Atspi.get_desktop(0)


def find_app():
    # Under GTK's platform theme GTK's own accessibility bridge registers the
    # process a second time, without windows: the one with windows is Qt's.
    root = desktop()
    found = None
    for i in range(root.get_child_count()):
        app = root.get_child_at_index(i)
        if app is not None and app.get_name() == APP_NAME:
            if found is None or app.get_child_count() > found.get_child_count():
                found = app
    return found


def fresh_app():
    app = find_app()
    if app is not None:
        # Values are cached per object and refreshed only by events, which
        # nothing here dispatches: read everything anew.
        app.clear_cache()
    return app


def walk(node):
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def role_names():
    # get_role_name() and the enum's own names change between releases
    # (PUSH_BUTTON became BUTTON, "push button" "button"); a renamed role
    # keeps its old name as an alias, which every release knows.
    names = {}
    for name in dir(Atspi.Role):
        role = getattr(Atspi.Role, name)
        if name.isupper() and isinstance(role, Atspi.Role):
            own = role.value_name.removeprefix("ATSPI_ROLE_")
            if name != own or int(role) not in names:
                names[int(role)] = name.lower().replace("_", " ")
    return names


ROLE_NAMES = role_names()


def role_name(node):
    role = node.get_role()
    return ROLE_NAMES.get(int(role), str(int(role)))


def role_named(name):
    role = getattr(Atspi.Role, name.upper().replace(" ", "_"), None)
    if not isinstance(role, Atspi.Role):
        raise ValueError("no accessible role %r" % name)
    return role


# Each interface is called through its own class: on an Atspi.Accessible the
# same method names may be other, deprecated, calls (get_text).
def has(node, interface):
    return interface in node.get_interfaces()


def states(node):
    state_set = node.get_state_set()
    return sorted(s.value_nick for s in state_set.get_states())


def extents(node):
    if not has(node, "Component"):
        return None
    rect = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
    return [rect.x, rect.y, rect.width, rect.height]


def text_of(node):
    if not has(node, "Text"):
        return None
    return Atspi.Text.get_text(node, 0, -1)


def actions(node):
    if not has(node, "Action"):
        return []
    return [Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))]


def describe(node):
    if node is None:
        return {"found": False}
    parent = node.get_parent()
    return {
        "found": True,
        "role": role_name(node),
        "name": node.get_name(),
        "description": node.get_description(),
        "parent": parent.get_name() if parent is not None else None,
        "states": states(node),
        "extents": extents(node),
        "text": text_of(node),
        "actions": actions(node),
    }


def matches(node, sel):
    if "role" in sel and node.get_role() != role_named(sel["role"]):
        return False
    if "name" in sel and node.get_name() != sel["name"]:
        return False
    if "name_contains" in sel and sel["name_contains"] not in node.get_name():
        return False
    if "description" in sel and node.get_description() != sel["description"]:
        return False
    if "parent" in sel:
        parent = node.get_parent()
        if parent is None or parent.get_name() != sel["parent"]:
            return False
    return True


def find_all(sel):
    app = fresh_app()
    if app is None:
        return []
    return [n for n in walk(app) if n is not app and matches(n, sel)]


def find(sel):
    found = find_all(sel)
    return found[0] if found else None


def condition_met(node, until):
    if "present" in until:
        return (node is not None) == until["present"]
    if node is None:
        return False
    if "text" in until:
        return text_of(node) == until["text"]
    if "text_not" in until:
        return text_of(node) != until["text_not"]
    if "name" in until:
        return node.get_name() == until["name"]
    if "state" in until:
        return (until["state"] in states(node)) == until.get("is", True)
    if "extents" in until:
        return extents(node) == until["extents"]
    raise ValueError("unknown condition %s" % json.dumps(until))


# Events are delivered by the GLib main loop, which runs only here.
collected = []


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def asked(call):
    """What a source says, or None once it has gone."""
    try:
        return call()
    except Exception:
        return None


def on_event(event):
    source = event.source
    any_data = asked(lambda: event.any_data)
    collected.append({
        "type": event.type,
        "role": asked(lambda: role_name(source)) if source is not None else None,
        "name": asked(source.get_name) if source is not None else None,
        "description": asked(source.get_description) if source is not None else None,
        "any_data": any_data if isinstance(any_data, (str, int, float, bool)) else None,
        "detail1": event.detail1,
    })


listener = Atspi.EventListener.new(on_event)


def event_matches(event, sel):
    return all(event.get(key) == value for key, value in sel.items())


def wait_events(until, timeout):
    deadline = time.monotonic() + timeout
    while True:
        pump()
        met = any(event_matches(e, until) for e in collected)
        if met or time.monotonic() >= deadline:
            events = list(collected)
            collected.clear()
            return {"met": met, "events": events}
        time.sleep(POLL_SECONDS)


def require(node, sel):
    if node is None:
        raise LookupError("no control matches %s" % json.dumps(sel, ensure_ascii=False))
    return node


def act(sel, name):
    node = require(find(sel), sel)
    for i, action in enumerate(actions(node)):
        if action == name:
            return {"done": Atspi.Action.do_action(node, i)}
    raise LookupError("no action %r on %s" % (name, json.dumps(sel, ensure_ascii=False)))


def wait(sel, until, timeout):
    deadline = time.monotonic() + timeout
    while True:
        pump()
        try:
            node = find(sel)
            met = condition_met(node, until)
            if met or time.monotonic() >= deadline:
                return {"met": met, "node": describe(node) if node is not None else None}
        except GLib.Error:
            # A control went away while the tree was read (the very change
            # waited for, often): read it again, as long as there is time.
            if time.monotonic() >= deadline:
                raise
        time.sleep(POLL_SECONDS)


def text_lines(node):
    count = Atspi.Text.get_character_count(node)
    lines, offset = [], 0
    while offset < count:
        # What a screen reader asks for a line; Qt 6.4 has no GetStringAtOffset.
        got = Atspi.Text.get_text_at_offset(node, offset, Atspi.TextBoundaryType.LINE_START)
        rect = Atspi.Text.get_character_extents(node, got.start_offset, Atspi.CoordType.SCREEN)
        lines.append({"text": got.content, "start": got.start_offset, "end": got.end_offset,
                      "extents": [rect.x, rect.y, rect.width, rect.height]})
        offset = max(got.end_offset, offset + 1)
    return lines


def wait_app(timeout):
    deadline = time.monotonic() + timeout
    while True:
        app = fresh_app()
        # The window is there once it has its controls.
        if app is not None and any(
            app.get_child_at_index(i) is not None and app.get_child_at_index(i).get_child_count() > 0
            for i in range(app.get_child_count())
        ):
            return {"pid": app.get_process_id(), "windows": app.get_child_count()}
        if time.monotonic() >= deadline:
            raise TimeoutError("%s did not appear on the accessibility bus" % APP_NAME)
        time.sleep(0.1)


def handle(request):
    cmd = request.get("cmd")
    if cmd == "app":
        return wait_app(request.get("timeout", 30))
    if cmd == "find":
        return describe(find(request["sel"]))
    if cmd == "find_all":
        return {"nodes": [describe(n) for n in find_all(request["sel"])]}
    if cmd == "wait":
        return wait(request["sel"], request["until"], request.get("timeout", 10))
    if cmd == "act":
        return act(request["sel"], request["action"])
    if cmd == "set_value":
        node = require(find(request["sel"]), request["sel"])
        return {"done": Atspi.Value.set_current_value(node, request["value"])}
    if cmd == "set_text":
        node = require(find(request["sel"]), request["sel"])
        return {"done": Atspi.EditableText.set_text_contents(node, request["text"])}
    if cmd == "lines":
        return {"lines": text_lines(require(find(request["sel"]), request["sel"]))}
    if cmd == "listen":
        for event_type in request["events"]:
            listener.register(event_type)
        pump()
        return {}
    if cmd == "events":
        return wait_events(request.get("until", {}), request.get("timeout", 10))
    raise ValueError("unknown command %r" % cmd)


replies = sys.stdout


def reply(message):
    replies.write(json.dumps(message, ensure_ascii=False) + "\n")
    replies.flush()


def main():
    global replies
    if len(sys.argv) > 1:
        replies = os.fdopen(int(sys.argv[1]), "w", encoding="utf-8")
    # Bring up the accessibility bus and its registry before the program
    # starts, so the program registers at once.
    desktop().get_child_count()
    reply({"ready": True, "bus": os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")})
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            request = json.loads(line)
            if request.get("cmd") == "quit":
                reply({"ok": True, "result": {}})
                break
            reply({"ok": True, "result": handle(request)})
        except Exception as error:  # every failure goes back to the test
            reply({"ok": False, "error": "%s: %s" % (type(error).__name__, error)})


if __name__ == "__main__":
    main()
