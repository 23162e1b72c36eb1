#!/usr/bin/env bash
# Installs the Debian packages the console needs to build, run and test, when any is missing.
# Used by ./run, ./test (--test) and .ci/run (--ci); safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-serialport-dev libqt6serialport6 qt6-qpa-plugins
  libgtest-dev
  libudev-dev
  fonts-wqy-microhei qt6-translations-l10n
  libxcb1-dev python3 python3-markdown
)
if [ "${1:-}" = "--test" ] || [ "${1:-}" = "--ci" ]; then
  # The package test validates the AppStream data and runs lintian on the .deb; the remote-port
  # tests serve a pseudo-terminal through ser2net.
  packages+=(socat dpkg-dev xvfb openbox appstream lintian ser2net)
fi
if [ "${1:-}" = "--ci" ]; then
  # What .ci/run adds to the tests: clang and its libFuzzer for the fuzzers, and the formatter.
  packages+=(clang libclang-rt-dev clang-format)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
