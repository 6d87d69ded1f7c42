#!/usr/bin/env bash
# Builds the benchmarks (release build in build-bench/) and runs them all, printing one table
# of figures beside their floors. Not a test and not part of CI: the figures depend on the
# machine and its load. The connect figures need root and OpenVPN 2.6, as the app does.
#   bench/run.sh [benchmark...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DMIRASK_BENCH=ON >/dev/null
cmake --build "$build" --target benchmarks >/dev/null

if [ "$#" -gt 0 ]; then
    benches=("$@")
else
    mapfile -t benches <"$build/bench/benches.txt"
fi

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
memory=$(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo)
echo "Machine: $cpu, $(nproc) CPUs, $memory RAM; $(uname -sr); Debian $(cat /etc/debian_version);" \
    "OpenVPN $(openvpn --version 2>/dev/null | head -1 | cut -d' ' -f2)"
echo
echo "| figure | runs | min | median | p90 | max | median / floor | load avg (1 min) |"
echo "|---|---|---|---|---|---|---|---|"
programs=()
for name in "${benches[@]}"; do
    programs+=("$build/bench/$name")
done
# In the tests' session (a virtual display, a private D-Bus and keyring, a throwaway HOME and
# temporary folder), which the figures of the screens need too.
bash "$root/tools/test_session.sh" bash -c '
    failed=0
    for program; do "$program" || failed=1; done
    exit "$failed"
' benches "${programs[@]}"
