#!/usr/bin/env bash
# Lints every QML file of the app with Qt's qmllint against the module the build made, and
# fails on any warning. The warnings turned off, and why, are in .qmllint.ini.
#   tools/qml_lint.sh QMLLINT BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qmllint=$1
build=$2
# Only the build's module and Qt's own; without qtpaths beside qmllint, its defaults.
imports=(--bare -I "$build/qml")
for qtpaths in "$(dirname "$qmllint")/qtpaths6" "$(dirname "$qmllint")/qtpaths"; do
    if [ -x "$qtpaths" ]; then
        imports+=(-I "$("$qtpaths" --query QT_INSTALL_QML)")
        break
    fi
done
[ "${#imports[@]}" -gt 3 ] || imports=(-I "$build/qml")

cd "$root"
mapfile -t files < <(find screens host -name '*.qml' | sort)
resources=()
for qrc in "$build"/.rcc/*.qrc; do
    resources+=(--resource "$qrc")
done
set +e
report=$("$qmllint" "${imports[@]}" "${resources[@]}" "${files[@]}" 2>&1)
rc=$?
set -e
printf '%s\n' "$report"
if [ "$rc" -ne 0 ] || grep -q '^Warning' <<<"$report"; then
    echo "qmllint: $(grep -c '^Warning' <<<"$report") warning(s) in ${#files[@]} QML files"
    exit 1
fi
echo "qmllint: ${#files[@]} QML files, no warnings"
