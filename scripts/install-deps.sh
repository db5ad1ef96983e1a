#!/usr/bin/env bash
# Installs the Debian 12 packages Lockwren needs to build, run and test, if any are missing.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins qt6-svg-dev libgl-dev libxcb1-dev
    qt6-translations-l10n
    qcoro-qt6-dev qtkeychain-qt6-dev libssl-dev libsqlite3-dev libsqlite3-0 sqlite3
    libzxing-dev libxlsxwriter-dev libzip-dev libzxcvbn-dev
    fonts-material-design-icons-iconfont fonts-noto-cjk fonts-dejavu-core
    xvfb xauth trayer gnome-keyring dbus dbus-x11 libsecret-tools
    qrencode oathtool zxing-cpp-tools imagemagick python3 python3-cryptography
    fonts-noto-color-emoji
    python3-openpyxl libreoffice-calc-nogui
    keepassxc
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
