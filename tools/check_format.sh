#!/usr/bin/env bash
# Checks that every C++ file of the tree matches .clang-format, and names each one that does
# not. With --fix, formats them in place instead. clang-format 14 (Debian 12's) is the one
# the style was written for; another version may break lines differently.
#   tools/check_format.sh [--fix]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
clang_format=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format)}

cd "$root"
mapfile -t files < <(find core screens host tests tools bench -name build -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -print | sort)
if [ "${1:-}" = "--fix" ]; then
    "$clang_format" -i --style=file "${files[@]}"
    exit 0
fi
unformatted=()
for file in "${files[@]}"; do
    "$clang_format" --style=file --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ "${#unformatted[@]}" -gt 0 ]; then
    printf '%s\n' "${unformatted[@]}"
    echo "${#unformatted[@]} of ${#files[@]} C++ files do not match .clang-format" \
        "(bash tools/check_format.sh --fix formats them)"
    exit 1
fi
echo "${#files[@]} C++ files match .clang-format"
