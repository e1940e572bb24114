#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, from Debian's packages, what the machine does not have yet:
#   install-deps.sh run    what building and running the programs needs
#   install-deps.sh test   that and everything the tests, checks and
#                          benchmarks need
# Needs root (or sudo) only when something is missing, and says what it
# installs before it asks.
set -euo pipefail

run_packages=(
  cmake g++ make
  qt6-base-dev            # the window
  fonts-wine              # metric-compatible "MS Sans Serif" and "Tahoma"
  fonts-liberation        # metric-compatible "Arial" (Liberation Sans)
)
test_packages=(
  git                     # the static checks list the tracked sources
  libgtest-dev libbenchmark-dev
  fonts-dejavu-core fonts-urw-base35  # the window tests' own fontconfig and the memo's faces
  xvfb xauth openbox      # real X displays, with and without a window manager
  xdotool                 # clicks the Windows program's window in its end-to-end test
  xclip                   # reads the window's clipboard as other X11 programs do
  weston qt6-wayland      # the window on a Wayland compositor
  wl-clipboard            # reads the window's copy as Wayland programs do
  x11-apps netpbm x11-utils  # xwd and its converters for screenshots, xprop for X11 hints
  python3                 # the batch tool's cases; the native window's control tables; title bars
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus-x11  # the window as screen readers meet it
  orca                    # and as Orca speaks it
  python3-gi dbus         # a desktop portal of the tests' own, on a private session bus
  desktop-file-utils      # desktop-file-validate
  appstream               # appstreamcli validate
  shared-mime-info        # update-mime-database
  lintian man-db          # the package's and the manual pages' checks
  time                    # /usr/bin/time for peak memory in bench/
  acl                     # setfacl and getfacl for the replaced outputs' ACLs
  strace                  # fault injection into the batch tool's system calls
  tmux                    # a terminal that rewraps its rows when it narrows, for the progress line
  exfat-fuse exfatprogs fusefat dosfstools  # file systems that ignore case, through FUSE
  bindfs sshfs openssh-server iproute2  # FUSE folders written behind their mounts, for the watch's polling
  ccache                  # the test command's four builds reuse what an earlier run compiled
  clang libclang-rt-dev   # libFuzzer, for the default clang
  clang-tidy cppcheck
  dpkg-dev file           # CPack's .deb
  g++-mingw-w64-x86-64-posix googletest  # the Windows build and its GoogleTest
  wine wine64             # the Windows build's tests
  locales                 # the ja_JP, zh_CN, ko_KR and zh_TW locales for the double-byte code pages under Wine
)

case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: install-deps.sh run|test" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Whether this account may run apt-get through sudo; sudo may ask for the
# password here, after the list of packages is shown.
may_use_sudo() {
  command -v sudo >/dev/null || return 1
  sudo -n -l apt-get >/dev/null 2>&1 || sudo -v 2>/dev/null
}

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  echo "Installing from Debian's packages with sudo (it may ask for your password): ${missing[*]}" >&2
  if ! may_use_sudo; then
    # The packages and the command that installs them, for whoever
    # administers the machine.
    echo "This account may not install packages. Ask the machine's administrator to run, as root:" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
else
  echo "Installing from Debian's packages: ${missing[*]}" >&2
fi
export DEBIAN_FRONTEND=noninteractive
# apt's own progress, line by line, so that a long install shows it is busy.
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends -o Dpkg::Progress-Fancy=0 "${missing[@]}"
