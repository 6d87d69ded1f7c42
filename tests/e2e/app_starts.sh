#!/usr/bin/env bash
# Starts the app, checks that its window is shown and that it printed no error or warning.
set -u
app=$1
out=$(mktemp)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -f "$out"' EXIT

"$app" >"$out" 2>&1 &
pid=$!
shown=""
for _ in $(seq 1 40); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Mirask": ("Mirask"'; then shown=yes; break; fi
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
