#!/usr/bin/env bash
# Runs a command inside what the tests need: a throwaway HOME and XDG folders, a virtual X
# display, a private D-Bus session and an unlocked gnome-keyring for the secure store.
# Everything it starts and every file it makes is gone when it returns.
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirask-session.XXXXXX")
# Any OpenVPN a failed test left behind names a folder below $scratch on its command line.
# A tunnel test killed outright leaves its network namespaces, named in its scratch folder.
cleanup() {
    for names in "$scratch"/tmp/mirask-tunnel.*/namespaces; do
        [ -f "$names" ] || continue
        for ns in $(cat "$names"); do
            pids=$(ip netns pids "$ns" 2>/dev/null)
            [ -z "$pids" ] || kill -9 $pids || true
            ip netns del "$ns" 2>/dev/null || true
        done
    done
    # A process can end between the listing and the reading: its /proc entry is gone then.
    # (The error redirection comes first so that it also covers the failed open.)
    for pid in $(pgrep -x openvpn); do
        tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q "$scratch" \
            && { kill -9 "$pid" 2>/dev/null || true; }
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

export HOME=$scratch/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$scratch/tmp"
chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QUICK_CONTROLS_STYLE=Material

inner='
    # Only the tests keep their temporary files (and the app its working folders) here.
    export TMPDIR="$MIRASK_SESSION_TMP"
    printf mirask-tests | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    "$@"
    rc=$?
    # The keyring daemon outlives the bus otherwise.
    for pid in $(pgrep -x gnome-keyring-d); do
        grep -qz "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" "/proc/$pid/environ" 2>/dev/null \
            && { kill "$pid" 2>/dev/null || true; }
    done
    exit $rc
'
export MIRASK_SESSION_TMP=$scratch/tmp
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c "$inner" session "$@"
