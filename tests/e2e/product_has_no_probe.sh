#!/usr/bin/env bash
# The product build's program and library hold nothing of the probe: no symbol of it,
# not the name of its socket's variable, not the test library it needs. The test build's
# Mirask must show both marks, or this check would see nothing.
set -u
product=$1
inspected=${2:-}

if [ -z "$inspected" ]; then
    echo "SKIP   : this build has no probe to hold the product against"
    exit 0
fi
if [ ! -x "$product/host/Mirask" ]; then
    echo "SKIP   : no product build in $product (tools/run_tests.sh makes one)"
    exit 0
fi

marks() {
    nm -C "$1" 2>/dev/null | grep -c 'Probe::'
    nm -C -D "$1" 2>/dev/null | grep -c 'Probe::'
    grep -c -a 'MIRASK_PROBE_SOCKET' "$1"
    readelf -d "$1" | grep -c 'libQt6Test'
}
count() { marks "$1" | awk '{ n += $1 } END { print n }'; }

if [ "$(count "$inspected")" -lt 3 ]; then
    echo "the test build's Mirask ($inspected) shows no probe: this check cannot see one"
    exit 1
fi
failed=0
for file in "$product/host/Mirask" "$product/libApp.so"; do
    if [ ! -f "$file" ]; then
        echo "missing: $file"
        failed=1
    elif [ "$(count "$file")" -ne 0 ]; then
        echo "the product's $file holds the probe:"
        marks "$file"
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "the product build holds no probe"
exit "$failed"
