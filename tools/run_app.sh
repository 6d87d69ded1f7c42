#!/usr/bin/env bash
# Installs what is needed, builds a demo build of Mirask whose outside addresses all point at
# the local service stand-in, starts the stand-in and runs the app.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=8787

bash "$root/tools/install_deps.sh"
cmake -S "$root" -B "$root/build-demo" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DMIRASK_STANDIN_BASE="http://127.0.0.1:$port"
cmake --build "$root/build-demo"

# Mirask handles "mirask:" addresses (the end of a social sign-in in the browser): its
# desktop entry, naming this build's program, for this user.
applications=${XDG_DATA_HOME:-$HOME/.local/share}/applications
mkdir -p "$applications"
cp "$root/build-demo/host/mirask.desktop" "$applications/mirask.desktop"
command -v update-desktop-database >/dev/null && update-desktop-database "$applications" || true
command -v xdg-mime >/dev/null && xdg-mime default mirask.desktop x-scheme-handler/mirask || true

# The embedded web view refuses to start as root with its sandbox on.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
"$root/build-demo/tools/mirask-standin" --port "$port" &
standin=$!
trap 'kill "$standin" 2>/dev/null' EXIT
"$root/build-demo/host/Mirask"
