#!/usr/bin/env bash
# The local demo: installs what is needed, builds a demo build of Mirask whose outside
# addresses all point at the local service stand-in, and starts the stand-in, two local
# OpenVPN servers that the demo account's nodes connect to, and the app. The servers are
# point-to-point on 127.0.0.1 without a tun device ("dev null"), so connecting changes no
# route of the machine. Closing the app or Ctrl+C here stops everything and removes the
# demo's temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=8787
vpn_ports=(8790 8791)

# Without root, OpenVPN is started through pkexec, which asks for an administrator's
# password (polkit), as on a desktop.
extra=()
[ "$(id -u)" -eq 0 ] || extra=(pkexec)
bash "$root/tools/install_deps.sh" "${extra[@]}"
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

demo=$(mktemp -d "${TMPDIR:-/tmp}/mirask-demo.XXXXXX")
pids=()
stop() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    # An OpenVPN the app could not stop (the app was killed) works in a folder below here.
    for pid in $(pgrep -x openvpn || true); do
        if tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q "$demo"; then
            kill "$pid" 2>/dev/null || echo "An OpenVPN of the demo still runs as root: pid $pid"
        fi
    done
    rm -rf "$demo"
    echo "Demo stopped: stand-in and OpenVPN servers ended, $demo removed."
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# ---- the demo's OpenVPN servers and the profiles that name them ----------------------------
mkdir -p "$demo/pki" "$demo/tmp"
bash "$root/tools/openvpn_pki.sh" "$demo/pki" >"$demo/pki.log" 2>&1 \
    || { cat "$demo/pki.log"; echo "Could not make the demo's certificates."; exit 1; }
openvpn=$(command -v openvpn || echo /usr/sbin/openvpn)
for vpn_port in "${vpn_ports[@]}"; do
    cat >"$demo/server-$vpn_port.conf" <<EOF
dev null
proto udp4
local 127.0.0.1
port $vpn_port
tls-server
ca $demo/pki/ca.crt
cert $demo/pki/server.crt
key $demo/pki/server.key
dh none
tls-crypt $demo/pki/tc.key
float
ping 1
ping-restart 10
ping-timer-rem
verb 3
EOF
    "$openvpn" --config "$demo/server-$vpn_port.conf" --log "$demo/server-$vpn_port.log" &
    pids+=($!)
    {
        printf '%s\n' tls-client 'dev null' 'proto udp4' "remote 127.0.0.1 $vpn_port" nobind \
            'remote-cert-tls server' 'ping 1' 'explicit-exit-notify 1' 'verb 3'
        cat "$demo/pki/client-blocks.ovpn"
    } >"$demo/node-$vpn_port.ovpn"
done
for vpn_port in "${vpn_ports[@]}"; do
    for _ in $(seq 1 50); do
        grep -q 'link local (bound)' "$demo/server-$vpn_port.log" 2>/dev/null && break
        sleep 0.1
    done
    grep -q 'link local (bound)' "$demo/server-$vpn_port.log" \
        || { cat "$demo/server-$vpn_port.log"; echo "The OpenVPN server on udp $vpn_port did not start."; exit 1; }
done
cat >"$demo/profiles.json" <<EOF
[
  {"id": 301, "name": "Demo-Frankfurt", "expiry": "2099-12-31", "status": "active",
   "trial": false, "renew": "/my-account/view-order/101/", "ip": "127.0.0.1",
   "country_code": "DE", "country": "Germany", "city": "Frankfurt",
   "ovpn_file": "node-${vpn_ports[0]}.ovpn"},
  {"id": 302, "name": "Demo-Amsterdam", "expiry": "2099-12-31", "status": "active",
   "trial": false, "ip": "127.0.0.1",
   "country_code": "NL", "country": "Netherlands", "city": "Amsterdam",
   "ovpn_file": "node-${vpn_ports[1]}.ovpn"}
]
EOF

# ---- the secure store ----------------------------------------------------------------------
# The user's own keyring when the session has a running one. Otherwise (no desktop keyring,
# or none started) the demo brings its own: a private session bus and an unlocked throwaway
# keyring in the demo's folder, as the tests do, so that no keyring dialog covers the app.
# The sign-in is then forgotten when the demo ends.
if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null \
        | grep -q 'boolean true'; then
    echo "Secure store: the desktop's keyring."
else
    mkdir -p "$demo/keyring/data" "$demo/keyring/runtime"
    chmod 700 "$demo/keyring/runtime"
    { read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } \
        < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS
    pids+=("$bus_pid")
    printf mirask-demo | XDG_DATA_HOME="$demo/keyring/data" XDG_RUNTIME_DIR="$demo/keyring/runtime" \
        gnome-keyring-daemon --unlock --components=secrets >/dev/null
    for pid in $(pgrep -x gnome-keyring-d || true); do
        grep -qz "XDG_RUNTIME_DIR=$demo/keyring/runtime" "/proc/$pid/environ" 2>/dev/null \
            && pids+=("$pid")
    done
    echo "Secure store: the demo's own keyring (no desktop keyring runs); it goes with the demo."
fi

# ---- the stand-in and the app --------------------------------------------------------------
# Its own temporary files (the provider site's certificate) go with the demo's folder too.
TMPDIR="$demo/tmp" "$root/build-demo/tools/mirask-standin" --port "$port" --profiles "$demo/profiles.json" &
pids+=($!)
for _ in $(seq 1 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done
echo "Demo nodes: Demo-Frankfurt and Demo-Amsterdam, local OpenVPN servers on udp" \
    "127.0.0.1:${vpn_ports[0]} and :${vpn_ports[1]} (no tun device, no route changes)."
[ "$(id -u)" -eq 0 ] || echo "Connecting asks for an administrator's password (polkit), as OpenVPN runs as root."
echo "To stop the demo: close the Mirask window, or press Ctrl+C here."

# The embedded web view refuses to start as root with its sandbox on.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
# The app's connection folders go below the demo's folder, so that nothing outlives it.
TMPDIR="$demo/tmp" "$root/build-demo/host/Mirask" || true
