#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and
# the machine does not have yet. Needs root (or sudo) only when something is
# missing.
set -euo pipefail

packages=(
  cmake g++ make
  libgtest-dev libbenchmark-dev
  qt6-base-dev            # the window (Widgets, Test)
  xvfb xauth              # a real display for screenshots and the window smoke test
  fonts-wine              # metric-compatible "MS Sans Serif" and "Tahoma"
  fonts-liberation        # metric-compatible "Arial" (Liberation Sans)
  desktop-file-utils      # desktop-file-validate for the .desktop entry
  time                    # /usr/bin/time for peak memory in bench/
  clang libclang-rt-14-dev  # libFuzzer
  clang-tidy cppcheck
  dpkg-dev file           # CPack's .deb
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
