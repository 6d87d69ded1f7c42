#!/usr/bin/env bash
# `cpack` of the product build makes a Debian package that holds every installed piece where
# the system looks for it, names its dependencies and points its desktop entry and polkit
# action at the installed programs. The package and its unpacked copy stay below the build.
set -u
product=$1
cpack=$2

if [ ! -f "$product/CPackConfig.cmake" ]; then
    echo "SKIP   : no product build in $product (tools/run_tests.sh makes one)"
    exit 0
fi
out="$product/package"
rm -rf "$out"
unpacked=$(mktemp -d "$product/unpacked.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT

if ! "$cpack" --config "$product/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1; then
    cat "$out.log"
    echo "cpack failed"
    exit 1
fi
deb=$(ls "$out"/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "cpack made no .deb in $out"; exit 1; }
dpkg-deb -x "$deb" "$unpacked" || exit 1

failed=0
fail() { echo "$*"; failed=1; }

program=$(cd "$unpacked" && ls usr/bin/Mirask 2>/dev/null)
[ -x "$unpacked/usr/bin/Mirask" ] || fail "no usr/bin/Mirask in the package"
library=$(cd "$unpacked" && ls usr/lib/*/mirask/libApp.so usr/lib/mirask/libApp.so 2>/dev/null | head -n 1)
[ -n "$library" ] || fail "no private libApp.so in the package"
[ -x "$unpacked/usr/libexec/mirask/mirask-admin-runner" ] || fail "no runner in usr/libexec/mirask"
for file in usr/share/applications/mirask.desktop usr/share/icons/hicolor/scalable/apps/mirask.svg \
            usr/share/polkit-1/actions/org.mirask.admin-runner.policy; do
    [ -f "$unpacked/$file" ] || fail "missing $file"
done

# The program finds the packaged library by its run path.
if [ -n "$program" ] && [ -n "$library" ]; then
    resolved=$(ldd "$unpacked/$program" | awk '$1 == "libApp.so" { print $3 }')
    [ "$(readlink -f "$resolved")" = "$(readlink -f "$unpacked/$library")" ] \
        || fail "Mirask loads libApp.so from '$resolved', not from the package"
fi

desktop="$unpacked/usr/share/applications/mirask.desktop"
grep -qx 'Exec="/usr/bin/Mirask" %u' "$desktop" || fail "the desktop entry does not start /usr/bin/Mirask"
grep -qx 'MimeType=x-scheme-handler/mirask;' "$desktop" || fail "the desktop entry does not handle mirask:"
grep -qx 'Icon=mirask' "$desktop" || fail "the desktop entry names no icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
fi

policy="$unpacked/usr/share/polkit-1/actions/org.mirask.admin-runner.policy"
grep -q '<annotate key="org.freedesktop.policykit.exec.path">/usr/libexec/mirask/mirask-admin-runner</annotate>' \
    "$policy" || fail "the polkit action does not name the installed runner"
grep -q '<message>Mirask ' "$policy" || fail "the polkit prompt does not name the app"
if [ -f /usr/share/polkit-1/policyconfig-1.dtd ] && command -v xmllint >/dev/null; then
    xmllint --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$policy" \
        || fail "the polkit action is not valid"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for package in openvpn pkexec libqt6core6 libqt6webenginequick6 libqt6keychain1 \
               qml6-module-qtquick-controls qml6-module-qtwebengine; do
    echo "$depends" | tr ',' '\n' | grep -q "^ *$package\b" || fail "Depends lacks $package: $depends"
done

# Without a graphical polkit agent nobody can be asked for the administrator's password.
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "$recommends" | grep -q "policykit-1-gnome |" || fail "Recommends no polkit agent: $recommends"

[ "$failed" -eq 0 ] && echo "$(basename "$deb") holds every piece"
exit "$failed"
