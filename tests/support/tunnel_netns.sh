#!/usr/bin/env bash
# A real VPN road for a test: two network namespaces of their own (client and server) joined
# by a veth pair, a real OpenVPN server (server mode, tun, a throwaway PKI) in the server
# namespace, and a public-address echo behind it. The command runs in the client namespace.
#
#   client 10.211.0.1/24 --veth-- 10.211.0.2/24 server, OpenVPN on udp 10.211.0.2:1194
#                                     tunnel 10.213.0.0/24, the client gets 10.213.0.x
#                                     and a second one on udp 1195, tunnel 10.214.0.0/24
#   echo   http://10.212.0.1:8080 on the server's loopback
#
# The client reaches the echo over the veth (it sees 10.211.0.1) until a tunnel is up;
# then the server's pushed route takes it through the tunnel (it sees 10.213.0.x, or
# 10.214.0.x through the second).
# The command gets:
#   MIRASK_TUNNEL_PROFILE  a client profile of the first server (inline certificates)
#   MIRASK_TUNNEL_PROFILE2 the same for the second server
#   MIRASK_TUNNEL_ECHO     the echo's base address
#   MIRASK_TUNNEL_DIRECT   the address the echo sees without the tunnel
#   MIRASK_TUNNEL_NET      the first tunnel's addresses' prefix ("10.213.0.")
#   MIRASK_TUNNEL_NET2     the second's ("10.214.0.")
# Tun devices and routes exist only inside these namespaces. Everything is torn down when
# the command ends, fails or the script is stopped: every process left in either namespace
# (OpenVPN included), the namespaces and the scratch folder.
#
# Usage: tunnel_netns.sh ECHO_PROGRAM COMMAND [ARGUMENTS...]
set -u
echo_program=$1
shift
here=$(cd "$(dirname "$0")" && pwd)

if [ "$(id -u)" -ne 0 ] || ! ip netns list >/dev/null 2>&1; then
    echo "SKIP   : network namespaces need root"
    exit 0
fi
# "ip netns exec" makes / a slave mount in a mount namespace of its own, which fails where
# / is not a mount point (a plain chroot).
if ! unshare --mount --propagation slave true 2>/dev/null; then
    echo "SKIP   : no mount namespace here (is / a mount point?), which ip netns exec needs"
    exit 0
fi
if [ ! -c /dev/net/tun ]; then
    echo "SKIP   : no /dev/net/tun"
    exit 0
fi
openvpn=$(command -v openvpn || echo /usr/sbin/openvpn)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirask-tunnel.XXXXXX")
client=mirask-c-$$
server=mirask-s-$$
# Should this script be killed outright, tools/test_session.sh removes what it names here.
echo "$client $server" >"$scratch/namespaces"
host_tuns=$(ip -o link show type tun 2>/dev/null | awk -F': ' '{ print $2 }' | sort)

teardown() {
    for ns in "$client" "$server"; do
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] && kill $pids 2>/dev/null
    done
    for _ in $(seq 1 30); do
        [ -z "$(ip netns pids "$client" 2>/dev/null)$(ip netns pids "$server" 2>/dev/null)" ] && break
        sleep 0.1
    done
    for ns in "$client" "$server"; do
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] && kill -9 $pids 2>/dev/null
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

fail() {
    echo "tunnel_netns: $*" >&2
    for log in "$scratch"/server/server*.log; do
        [ -f "$log" ] && sed "s/^/$(basename "$log" .log): /" "$log" >&2
    done
    [ -f "$scratch/echo.log" ] && sed 's/^/echo: /' "$scratch/echo.log" >&2
    exit 1
}

# ---- namespaces and the link between them ------------------------------------------------
ip netns add "$client" || fail "cannot make namespace $client"
ip netns add "$server" || fail "cannot make namespace $server"
ip link add veth0 netns "$client" type veth peer name veth0 netns "$server" \
    || fail "cannot make the veth pair"
ip -n "$client" link set lo up
ip -n "$server" link set lo up
ip -n "$client" addr add 10.211.0.1/24 dev veth0
ip -n "$server" addr add 10.211.0.2/24 dev veth0
ip -n "$client" link set veth0 up
ip -n "$server" link set veth0 up
ip -n "$server" addr add 10.212.0.1/32 dev lo
ip -n "$client" route add 10.212.0.0/24 via 10.211.0.2 || fail "cannot route to the echo"

# ---- a throwaway PKI ---------------------------------------------------------------------
mkdir -p "$scratch/server"
cd "$scratch/server" || fail "no scratch folder"
bash "$here/../../tools/openvpn_pki.sh" . >pki.log 2>&1 \
    || { cat pki.log >&2; fail "cannot make the PKI"; }

# ---- the OpenVPN servers ----------------------------------------------------------------
for n in 1 2; do
    cat >server$n.conf <<EOF
dev tun
proto udp4
local 10.211.0.2
port $((1193 + n))
server 10.$((212 + n)).0.0 255.255.255.0
topology subnet
push "route 10.212.0.1 255.255.255.255"
ca ca.crt
cert server.crt
key server.key
dh none
tls-crypt tc.key
keepalive 1 5
verb 3
EOF
    ip netns exec "$server" "$openvpn" --config "$scratch/server/server$n.conf" \
        --cd "$scratch/server" --log "$scratch/server/server$n.log" &
done
for n in 1 2; do
    started=""
    for _ in $(seq 1 100); do
        grep -q 'Initialization Sequence Completed' server$n.log 2>/dev/null && { started=yes; break; }
        [ -z "$(ip netns pids "$server")" ] && break
        sleep 0.1
    done
    [ -n "$started" ] || fail "the OpenVPN server $n did not start"
done

# ---- the echo behind it -----------------------------------------------------------------
ip netns exec "$server" "$echo_program" 10.212.0.1 8080 >"$scratch/echo.log" 2>&1 &
for _ in $(seq 1 100); do
    grep -q '^listening' "$scratch/echo.log" 2>/dev/null && break
    sleep 0.1
done
grep -q '^listening' "$scratch/echo.log" || fail "the echo did not start"

# ---- the client's profiles --------------------------------------------------------------
for n in 1 2; do
    {
        printf '%s\n' client 'dev tun' 'proto udp4' "remote 10.211.0.2 $((1193 + n))" nobind \
            'remote-cert-tls server' 'explicit-exit-notify 1' 'verb 3'
        cat client-blocks.ovpn
    } >"$scratch/client$n.ovpn"
done

# ---- the command, in the client namespace -----------------------------------------------
cd / || fail "cannot leave the scratch folder"
# In the background, so that a signal to this script tears down at once.
MIRASK_TUNNEL_PROFILE=$scratch/client1.ovpn \
MIRASK_TUNNEL_PROFILE2=$scratch/client2.ovpn \
MIRASK_TUNNEL_ECHO=http://10.212.0.1:8080 \
MIRASK_TUNNEL_DIRECT=10.211.0.1 \
MIRASK_TUNNEL_NET=10.213.0. \
MIRASK_TUNNEL_NET2=10.214.0. \
    ip netns exec "$client" "$@" &
wait $!
status=$?

# The host's namespace got no tunnel device of ours.
if [ "$(ip -o link show type tun 2>/dev/null | awk -F': ' '{ print $2 }' | sort)" != "$host_tuns" ]; then
    echo "tunnel_netns: a tun device appeared outside the namespaces" >&2
    status=1
fi
exit "$status"
