# SPDX-License-Identifier: MIT
# Sourced by the tests that run the real window: a scratch folder `work`,
# removed at the end with every process listed in `pids`, and
# start_virtual_display WIDTHxHEIGHTxDEPTH, which starts Xvfb on a display
# of its own and sets DISPLAY and XDG_RUNTIME_DIR (in the scratch folder).
# The test defines fail() first.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_virtual_display() {
  Xvfb -displayfd 5 -screen 0 "$1" -nolisten tcp 5>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 1 200); do grep -q . "$work/display" 2>/dev/null && break; sleep 0.1; done
  grep -q . "$work/display" || fail "Xvfb did not start"
  export DISPLAY=:$(head -1 "$work/display")
  export XDG_RUNTIME_DIR=$work/run
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}
