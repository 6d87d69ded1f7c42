#!/usr/bin/env bash
# Starts the app as a user would, checks that its window is shown and that it printed no
# error or warning. It runs without a network (its sign-in screen would ask the service for
# its social providers), with a runtime folder of its own (no other Mirask of the test run
# takes its start as a second one) and a cache of its own (another Mirask writing the same
# compiled shaders at the same moment would be read half-written).
set -u
app=$1
out=$(mktemp)
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$out" "$runtime"' EXIT

if ! unshare -n true 2>/dev/null; then
    echo "SKIP   : cannot start the app without a network here (unshare -n needs root)"
    exit 0
fi
mkdir "$runtime/cache"
XDG_RUNTIME_DIR=$runtime XDG_CACHE_HOME=$runtime/cache unshare -n "$app" >"$out" 2>&1 &
pid=$!
shown=""
for _ in $(seq 1 40); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"MIRASK PEV": ("Mirask"'; then shown=yes; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
done
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "Mirask exited early:"; cat "$out"; exit 1; }
[ -n "$shown" ] || { echo "Mirask showed no window"; cat "$out"; exit 1; }
if grep -iE 'error|warning|failed|cannot|not found' "$out"; then
    echo "Mirask printed the lines above"
    exit 1
fi
echo "Mirask shows its window"
