# SPDX-License-Identifier: MIT
# Sourced by the tests that run the real window: a scratch folder `work`,
# removed at the end with every process listed in `pids`, and
# start_virtual_display WIDTHxHEIGHTxDEPTH, which starts Xvfb on a display
# of its own and sets DISPLAY and XDG_RUNTIME_DIR (in the scratch folder).
# need_reader_session TOOL... skips a test that lacks the AT-SPI bus or a
# tool; skip (status 77, which CTest counts as skipped) and fail end a test
# with their reason.
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# For the tests that reach the window over AT-SPI: skips the test unless
# the AT-SPI bus and each tool named are there, and sets `launcher` to the
# bus's launcher.
need_reader_session() {
  for tool in Xvfb xdotool dbus-run-session dbus-send "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  launcher=/usr/libexec/at-spi-bus-launcher
  [ -x "$launcher" ] || skip "the AT-SPI bus (at-spi2-core) is not installed"
}

# Starts the AT-SPI bus in the D-Bus session and waits until it answers;
# sets `reader_bus` to its launcher's process.
start_reader_bus() {
  "$launcher" --launch-immediately &
  reader_bus=$!
  for _ in $(seq 1 300); do
    dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "the AT-SPI bus did not start"
}

start_virtual_display() {
  Xvfb -displayfd 5 -screen 0 "$1" -nolisten tcp 5>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 1 200); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.1; done
  grep -q . "$work/display" || fail "Xvfb did not start"
  export DISPLAY=:$(head -1 "$work/display")
  export XDG_RUNTIME_DIR=$work/run
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}
