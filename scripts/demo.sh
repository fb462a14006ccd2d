#!/usr/bin/env bash
# The demo: installs what is missing, builds palmsim and parlane, serves a copy of the
# sample drive (sample/C) as the palmtop's drive C: on a pseudo-terminal, and starts
# Parlane connected to it. When the window closes, palmsim is stopped and the copy removed.
#
# The demo's settings live in $BUILD_DIR/demo-config (its own configuration directory, not
# yours), so what you save in Parlane is there again at the next demo run. COM1 points at
# the pseudo-terminal. `scripts/demo.sh --fresh` starts from the demo's default settings.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${1:-}" = "--fresh" ]; then fresh=1; else fresh=0; fi

scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target palmsim parlane

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display to show the window on; run it from a desktop session," >&2
  echo "      or under a virtual one: xvfb-run -a scripts/demo.sh" >&2
  exit 1
fi

config="$root/$BUILD_DIR/demo-config"
[ "$fresh" = 1 ] && rm -rf "$config"
mkdir -p "$config"
link="$config/palmtop-link"
work=$(mktemp -d /tmp/parlane-demo.XXXXXX)
palmsim_pid=""

cleanup() {
  if [ -n "$palmsim_pid" ]; then
    kill "$palmsim_pid" 2>/dev/null || true
    wait "$palmsim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The palmtop's drive: a copy of the sample, with its read-only file made read-only
# (git keeps no write permissions).
cp -r sample/C "$work/C"
chmod a-w "$work/C/CONFIG.SYS"

"$BUILD_DIR/palmsim/palmsim" --pty "$link" --drive C="$work/C" >"$work/palmsim.out" 2>&1 &
palmsim_pid=$!
for _ in $(seq 100); do
  grep -q "palmsim: serving" "$work/palmsim.out" 2>/dev/null && break
  if ! kill -0 "$palmsim_pid" 2>/dev/null; then
    cat "$work/palmsim.out" >&2
    echo "demo: palmsim did not start" >&2
    exit 1
  fi
  sleep 0.1
done
grep -q "palmsim: serving" "$work/palmsim.out" || { echo "demo: palmsim is not serving" >&2; exit 1; }
echo "demo: $(grep 'palmsim: serving' "$work/palmsim.out")"

# The local side starts in a directory of the demo's own, so that copies never land in
# the checkout.
mkdir -p "$config/local"
[ -f "$config/local/NOTES.TXT" ] || printf 'Notes to copy to the palmtop.\n' >"$config/local/NOTES.TXT"

if [ ! -f "$config/Parlane.ini" ]; then
  cat >"$config/Parlane.ini" <<INI
[Settings]
AutoConnect=1
Directory=$config/local
[Ports]
COM1=$link
INI
fi

echo "demo: starting parlane (settings in $config/Parlane.ini)"
XDG_CONFIG_HOME="$config" "$BUILD_DIR/ui/parlane" || true
