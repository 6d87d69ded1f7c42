#!/usr/bin/env bash
# Makes a throwaway OpenVPN PKI in a folder: an EC CA, a server and a client certificate
# (valid two days), a tls-crypt key, and client-blocks.ovpn with the client's inline
# <ca>, <cert>, <key> and <tls-crypt> for a profile's end. For tests and the local demo.
#
# Usage: openvpn_pki.sh FOLDER
set -euo pipefail
cd "$1"
openvpn=$(command -v openvpn || echo /usr/sbin/openvpn)
ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2)

openssl req -x509 "${ec[@]}" -keyout ca.key -out ca.crt -subj "/CN=Mirask throwaway CA" \
    -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign,cRLSign
for peer in server:serverAuth client:clientAuth; do
    openssl req -x509 -CA ca.crt -CAkey ca.key "${ec[@]}" -keyout "${peer%%:*}.key" \
        -out "${peer%%:*}.crt" -subj "/CN=${peer%%:*}" -addext basicConstraints=CA:false \
        -addext keyUsage=critical,digitalSignature -addext "extendedKeyUsage=${peer#*:}"
done
"$openvpn" --genkey tls-crypt tc.key
chmod 600 ./*.key

for part in ca:ca.crt cert:client.crt key:client.key tls-crypt:tc.key; do
    printf '<%s>\n' "${part%%:*}"
    cat "${part#*:}"
    printf '</%s>\n' "${part%%:*}"
done >client-blocks.ovpn
