#!/usr/bin/env bash
# One wine session for the Windows tests, in a scratch prefix (WINEPREFIX), with COM1
# mapped to a pseudo-terminal link on which the Linux palmsim serves.
#
#   wine_session.sh start PREFIX COM1_LINK   make the prefix, map COM1, start the server
#   wine_session.sh run PREFIX PROGRAM ARGS  run a Windows program in the session
#   wine_session.sh stop PREFIX              end the session (wineserver -k)
#
# Wine maps every /dev/ttyS* (and ttyUSB*, ttyACM*) it finds to a COM port by itself at
# start. Tests must never reach a real serial device, so every wine process runs in a
# mount namespace of its own whose /dev holds only what wine needs (null, zero, random,
# urandom, tty, ptmx, pts, shm): no serial device exists there, and none can be opened.
# The server is started first, persistent, with its output in PREFIX.log, so that CTest does
# not wait on the pipes of a server that outlives the test that started it.
set -euo pipefail

WINE=${WINE64:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEDEBUG=${WINEDEBUG:--all}
# Wine spells Linux file names in the locale's character set: UTF-8, whatever the caller's
# locale (a bare environment would turn every name outside ASCII into one not found).
export LC_ALL=C.UTF-8
# No Mono or Gecko installers: nothing here needs .NET or a browser.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Runs "$@" with a /dev that holds no serial device.
hidden_devices() {
  local self
  self=$(readlink -f "$0")
  PARLANE_OUTER_MOUNTS=$(readlink /proc/self/ns/mnt)
  export PARLANE_OUTER_MOUNTS
  if [ "$(id -u)" -eq 0 ]; then
    unshare --mount --propagation private "$self" __inside "$@"
  else
    unshare --map-root-user --mount --propagation private "$self" __inside "$@"
  fi
}

# Inside the namespace: lays a fresh /dev from the few nodes wine uses, then runs "$@".
inside() {
  local old
  # Only ever in the namespace hidden_devices made: never lay a /dev over the machine's.
  local here
  here=$(readlink /proc/self/ns/mnt)
  if [ -z "${PARLANE_OUTER_MOUNTS:-}" ] || [ -z "$here" ] || [ "$here" = "$PARLANE_OUTER_MOUNTS" ]; then
    echo "wine_session: not in a mount namespace of its own; refusing to touch /dev" >&2
    exit 1
  fi
  old=$(mktemp -d /tmp/parlane-wine-dev.XXXXXX)
  mount --rbind /dev "$old"
  mount -t tmpfs -o mode=755 parlane-dev /dev
  for node in null zero full random urandom tty ptmx; do
    [ -e "$old/$node" ] || continue
    touch "/dev/$node"
    mount --bind "$old/$node" "/dev/$node"
  done
  for dir in pts shm; do
    mkdir -p "/dev/$dir"
    mount --rbind "$old/$dir" "/dev/$dir"
  done
  ln -s /proc/self/fd /dev/fd
  ln -s /proc/self/fd/0 /dev/stdin
  ln -s /proc/self/fd/1 /dev/stdout
  ln -s /proc/self/fd/2 /dev/stderr
  umount -l "$old"
  rmdir "$old"
  if compgen -G "/dev/ttyS*" >/dev/null || compgen -G "/dev/ttyUSB*" >/dev/null ||
    compgen -G "/dev/ttyACM*" >/dev/null; then
    echo "wine_session: a serial device is still visible" >&2
    exit 1
  fi
  exec "$@"
}

# The server of the session: started before any program, so that no program starts one of
# its own whose output would be the program's.
start_server() {
  hidden_devices "$WINESERVER" -k >/dev/null 2>&1 || true
  hidden_devices "$WINESERVER" -w >/dev/null 2>&1 || true
  hidden_devices "$WINESERVER" -p </dev/null >>"$WINEPREFIX.log" 2>&1
}

start() {
  local prefix=$1 link=$2
  export WINEPREFIX=$prefix
  mkdir -p "$prefix"
  : >"$prefix.log"
  start_server
  if [ ! -f "$prefix/system.reg" ]; then
    hidden_devices "$WINE" wineboot -i </dev/null >>"$prefix.log" 2>&1
  fi
  # COM1 is the palmtop's link; no other port exists in this prefix.
  hidden_devices "$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$link" /f \
    </dev/null >>"$prefix.log" 2>&1
  # The ports are mapped when the session's services start: start them afresh with the
  # registry as it is now. One program run then leaves them up, so that later tests do not
  # each pay for their start.
  start_server
  rm -f "$prefix"/dosdevices/com* "$prefix"/dosdevices/lpt*
  hidden_devices "$WINE" cmd /c exit 0 </dev/null >>"$prefix.log" 2>&1
  # The services map the port as they start; on a loaded machine that may come later.
  for _ in $(seq 600); do
    [ -L "$prefix/dosdevices/com1" ] && break
    sleep 0.1
  done
  local ports
  ports=$(cd "$prefix/dosdevices" && ls -d com* lpt* 2>/dev/null | tr "\n" " " || true)
  if [ "$ports" != "com1 " ]; then
    echo "wine_session: the prefix maps the ports '$ports', not COM1 alone" >&2
    exit 1
  fi
  if [ "$(readlink "$prefix/dosdevices/com1")" != "$link" ]; then
    echo "wine_session: COM1 does not lead to $link" >&2
    exit 1
  fi
}

case "${1:-}" in
  __inside)
    shift
    inside "$@"
    ;;
  start)
    start "$2" "$3"
    ;;
  run)
    export WINEPREFIX=$2
    shift 2
    # Should the session's server be gone, one started here by the program would hold the
    # test's output open: start it as the session does (it refuses if one is running).
    hidden_devices "$WINESERVER" -p </dev/null >>"$WINEPREFIX.log" 2>&1 || true
    hidden_devices "$WINE" "$@"
    ;;
  stop)
    export WINEPREFIX=$2
    hidden_devices "$WINESERVER" -k >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: wine_session.sh start PREFIX COM1_LINK | run PREFIX PROGRAM ARGS | stop PREFIX" >&2
    exit 2
    ;;
esac
