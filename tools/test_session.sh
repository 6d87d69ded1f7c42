#!/usr/bin/env bash
# Runs a command inside what the tests need: a throwaway HOME and XDG folders, a virtual X
# display, a private D-Bus session and an unlocked gnome-keyring for the secure store.
# Everything it starts and every file it makes is gone when it returns.
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirask-session.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

export HOME=$scratch/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QUICK_CONTROLS_STYLE=Material

inner='
    printf mirask-tests | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    "$@"
    rc=$?
    # The keyring daemon outlives the bus otherwise.
    for pid in $(pgrep -x gnome-keyring-d); do
        grep -qz "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" "/proc/$pid/environ" 2>/dev/null && kill "$pid"
    done
    exit $rc
'
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c "$inner" session "$@"
