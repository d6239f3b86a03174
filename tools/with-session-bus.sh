#!/bin/sh
# Runs a program on the session bus there is, or, outside a desktop session,
# on one of its own that ends with it: without one, libdbus would start a bus
# through dbus-x11 (dbus-launch --autolaunch) that outlives the program.
# Usage: with-session-bus.sh PROGRAM [ARGUMENT...]
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -S "$XDG_RUNTIME_DIR/bus" ]; }; then
  exec "$@"
fi
exec dbus-run-session -- "$@"
