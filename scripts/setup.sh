#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Kestrix needs.
# Safe to run again; works as root or through sudo.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    clang clang-format libclang-rt-14-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev libqt6opengl6-dev libgl-dev qt6-translations-l10n
    libicu-dev
    libcurl4-openssl-dev ca-certificates curl
    firebird3.0-server-core libfbclient2 firebird-dev firebird3.0-utils
    mdbtools mdbtools-dev time jq python3
    fonts-noto-cjk xvfb xauth
)

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    sudo=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
