#!/usr/bin/env bash
# Installs what is needed, builds Mirask and runs every test, then each fuzz harness for a
# short time. Extra arguments go to ctest (e.g. -L unit), and then the fuzz step is left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/tools/install_deps.sh"
# Every C++ file as .clang-format has it (tools/check_format.sh --fix formats them).
bash "$root/tools/check_format.sh"
# The test build: the probe built in, every outside address on loopback. Here a compiler
# warning is an error.
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRASK_PROBE=ON \
    -DMIRASK_WERROR=ON
cmake --build "$root/build"
# The product as it ships, for the checks that it holds no probe and that its package
# holds every piece.
cmake -S "$root" -B "$root/build/product" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr -DMIRASK_WERROR=ON
cmake --build "$root/build/product"
bash "$root/tools/test_session.sh" ctest --test-dir "$root/build" --output-on-failure "$@"
if [ "$#" -eq 0 ]; then
    bash "$root/tools/fuzz.sh" --seconds 20
fi
