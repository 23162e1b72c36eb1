#!/usr/bin/env bash
# Installs the Debian packages the Windows build needs (cross compiler, NSIS, Wine and the tools
# of the smoke test) and the deb-src entry that Qt Base's source comes from. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev xz-utils zip
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  qt6-base-dev qt6-base-dev-tools
  nsis
  wine wine64 xvfb xauth xdotool imagemagick socat unzip python3 python3-markdown fonts-wqy-microhei
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
apt_get=("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900)
updated=0

# Qt Base is built from Debian's own source package, which needs a deb-src entry for bookworm main.
src_list=/etc/apt/sources.list.d/wn7330-bookworm-src.sources
if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  echo "Adding a deb-src entry for bookworm main: $src_list"
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
    'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' \
    | "${sudo_cmd[@]}" tee "$src_list" >/dev/null
  "${apt_get[@]}" update -qq
  updated=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  [ $updated -eq 1 ] || "${apt_get[@]}" update -qq
  "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
