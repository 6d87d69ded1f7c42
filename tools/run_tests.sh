#!/usr/bin/env bash
# Installs what is needed, builds Mirask and runs every test, then each fuzz harness for a
# short time. Extra arguments go to ctest (e.g. -L unit), and then the fuzz step is left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/tools/install_deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build "$root/build"
bash "$root/tools/test_session.sh" ctest --test-dir "$root/build" --output-on-failure "$@"
if [ "$#" -eq 0 ]; then
    bash "$root/tools/fuzz.sh" --seconds 20
fi
