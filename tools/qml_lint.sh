#!/usr/bin/env bash
# Lints every QML file of the app with Qt's qmllint against the module the build made, and
# fails on any warning. The warnings turned off, and why, are in .qmllint.ini.
#   tools/qml_lint.sh QMLLINT BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qmllint=$1
build=$2
qt_qml=$("$(dirname "$qmllint")/qtpaths6" --query QT_INSTALL_QML 2>/dev/null \
    || "$(dirname "$qmllint")/qtpaths" --query QT_INSTALL_QML)

cd "$root"
mapfile -t files < <(find screens host -name '*.qml' | sort)
resources=()
for qrc in "$build"/.rcc/*.qrc; do
    resources+=(--resource "$qrc")
done
set +e
report=$("$qmllint" --bare -I "$build/qml" -I "$qt_qml" "${resources[@]}" "${files[@]}" 2>&1)
rc=$?
set -e
printf '%s\n' "$report"
if [ "$rc" -ne 0 ] || grep -q '^Warning' <<<"$report"; then
    echo "qmllint: $(grep -c '^Warning' <<<"$report") warning(s) in ${#files[@]} QML files"
    exit 1
fi
echo "qmllint: ${#files[@]} QML files, no warnings"
