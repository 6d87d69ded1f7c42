#!/usr/bin/env bash
# Builds the fuzz harnesses of tests/fuzz (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs them all at once, each for the given
# time on its seed corpus and what earlier runs found. By hand: hours (the default, one hour
# each); tools/run_tests.sh runs them briefly. Fails when any harness finds a crash, a leak,
# undefined behaviour or a broken expectation; the input that did it lands in
# build-fuzz/fuzz-artifacts/<harness>/.
#   tools/fuzz.sh [--seconds N] [harness...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
seconds=3600
if [ "${1:-}" = "--seconds" ]; then
    seconds=$2
    shift 2
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DMIRASK_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target fuzz_harnesses

if [ "$#" -gt 0 ]; then
    harnesses=("$@")
else
    mapfile -t harnesses <"$build/tests/fuzz/harnesses.txt"
fi

# An input that takes 30 s is a hang; far less can be a busy machine's pause.
# The geolocation harness writes its cache file below TMPDIR: keep that in the build folder.
scratch=$(mktemp -d "$build/fuzz-tmp.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/fuzz-logs"
declare -A pids
for name in "${harnesses[@]}"; do
    corpus=$build/fuzz-corpus/$name
    artifacts=$build/fuzz-artifacts/$name
    mkdir -p "$corpus" "$artifacts" "$scratch/$name"
    TMPDIR=$scratch/$name "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=30 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "$root/tests/fuzz/corpus/$name" >"$build/fuzz-logs/$name.log" 2>&1 &
    pids[$name]=$!
done

failed=0
for name in "${harnesses[@]}"; do
    if wait "${pids[$name]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$name.log" \
            | grep -o '[0-9]*$' || echo "?")
        echo "fuzz $name: passed, $runs inputs in ${seconds} s"
    else
        failed=1
        echo "fuzz $name: FAILED (log: build-fuzz/fuzz-logs/$name.log)"
        tail -n 60 "$build/fuzz-logs/$name.log"
    fi
done
exit "$failed"
