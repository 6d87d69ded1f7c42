#!/usr/bin/env bash
# Installs what building, running and testing Mirask needs on Debian 12, and any package
# named as an argument (skips apt when everything is already there).
set -euo pipefail

packages=(
    g++ cmake git ninja-build pkg-config ca-certificates
    qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools qt6-webengine-dev qt6-svg-dev
    qt6-httpserver-dev qt6-shadertools-dev
    qtkeychain-qt6-dev qcoro-qt6-dev nlohmann-json3-dev
    qml6-module-qtqml qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts
    qml6-module-qtqml-workerscript qml6-module-qtquick-window qml6-module-qtquick-dialogs
    qml6-module-qttest qml6-module-qt5compat-graphicaleffects qml6-module-qtwebengine
    libgl1-mesa-dri xvfb xauth x11-utils dbus dbus-x11 gnome-keyring
    openvpn iproute2 openssl xdg-utils desktop-file-utils
    dpkg-dev file libxml2-utils
    # The fuzz harnesses: clang with libFuzzer and the sanitizer runtimes.
    clang libclang-rt-14-dev
    # The format check (tools/check_format.sh).
    clang-format-14
    "$@"
)

if dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -qv 'install ok installed' \
    || [ "$(dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | wc -l)" -ne "${#packages[@]}" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${packages[@]}"
fi
