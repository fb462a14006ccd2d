#!/usr/bin/env bash
# parlane-cli.exe under wine and the Linux parlane-cli, each against the Linux palmsim on
# a pseudo-terminal serving a copy of one tree, run the same commands (ping, ls -r,
# get -r, put -r, sync twice); their output, exit status and the trees left on both
# sides must be the same.
#
#   compare_with_linux.sh PALMSIM LINUX_CLI WINDOWS_CLI WINE_SESSION PREFIX COM1_LINK SCRATCH
#
# The Windows program reaches palmsim through COM1, which the wine session maps to
# COM1_LINK; the Linux program through --device on a link of its own.
set -euo pipefail
palmsim=$1 linux_cli=$2 windows_cli=$3 session=$4 prefix=$5 com1_link=$6 scratch=$7

for program in "$palmsim" "$linux_cli"; do
  [ -x "$program" ] || { echo "compare: $program is missing (build the Linux tree first)" >&2; exit 1; }
done
rm -rf "$scratch"
mkdir -p "$scratch"

# The tree: the palmtop's drive and a local folder to send and to sync. Times are whole
# seconds, as both file systems then keep them alike.
make_tree() {
  local root=$1
  mkdir -p "$root/drive/DATA/SUB" "$root/drive/EMPTY" "$root/drive/SYNC" "$root/local/docs" "$root/sync/notes"
  printf 'line one\nline two\r\n\x1a after eof\n' >"$root/drive/DATA/TEXT.TXT"
  head -c 70000 /dev/zero | tr '\0' '\020' >"$root/drive/DATA/DLE.BIN"
  : >"$root/drive/DATA/SUB/EMPTY.DAT"
  seq 1 5000 >"$root/drive/DATA/SUB/NUMBERS.LST"
  printf 'unix\nends\n' >"$root/local/docs/readme.txt"
  printf 'a long name\r\n' >"$root/local/docs/A long name.text"
  head -c 5000 /dev/urandom >"$root/local/random.bin"
  printf 'first\n' >"$root/sync/notes/TODO.TXT"
  printf 'second\n' >"$root/sync/PLAN.TXT"
  find "$root" -exec touch -h -d @1700000000 {} +
}
make_tree "$scratch/master"
# The same random bytes on both sides.
for side in linux windows; do cp -a "$scratch/master" "$scratch/$side"; done

# Until palmsim has made its link (as long as a loaded machine takes, up to a minute).
wait_for_link() {
  for _ in $(seq 1200); do
    [ -L "$1" ] && return 0
    sleep 0.05
  done
  echo "compare: palmsim made no link at $1" >&2
  exit 1
}

# Runs one side's commands in its folder; everything it prints goes to commands.out.
run_side() {
  local side=$1 link=$2
  shift 2
  local dir=$scratch/$side
  local cli=("$@")
  "$palmsim" --pty "$link" --drive "C=$dir/drive" >"$dir/palmsim.log" 2>&1 &
  local server=$!
  wait_for_link "$link"
  mkdir -p "$dir/got" "$dir/config"
  (
    cd "$dir"
    export XDG_CONFIG_HOME=$dir/config
    for command in "ping" "ls -r C:\\" "get -r C:\\DATA got" "put -r local C:\\" \
      "ls -r C:\\LOCAL" "sync sync C:\\SYNC" "sync sync C:\\SYNC"; do
      # shellcheck disable=SC2086 # the command's words are split on purpose
      set -- $command
      echo "== $command"
      status=0
      "${cli[@]}" "$@" >out.txt 2>err.txt || status=$?
      cat out.txt err.txt
      echo "exit $status"
    done
  ) >"$dir/commands.out" 2>&1
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  # A far end that never answers: the per-byte time-out ends the connect the same way.
  "$palmsim" --pty "$link" --drive "C=$dir/drive" --silent >>"$dir/palmsim.log" 2>&1 &
  server=$!
  wait_for_link "$link"
  (
    cd "$dir"
    export XDG_CONFIG_HOME=$dir/config
    echo "== ping (silent far end)"
    status=0
    "${cli[@]}" ping >out.txt 2>err.txt || status=$?
    cat out.txt err.txt
    echo "exit $status"
  ) >>"$dir/commands.out" 2>&1
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -f "$dir/out.txt" "$dir/err.txt"
}

run_side linux "$scratch/linux/link" "$linux_cli" --device "$scratch/linux/link"
run_side windows "$com1_link" "$session" run "$prefix" "$windows_cli" --port 1

# The summary's seconds differ from run to run; the port's name is the one thing that is
# meant to differ (--device given on Linux).
normalise() { sed -E -e 's/ in [0-9.]+ s$/ in T s/'; }
# Every file and directory left on both sides with its size and contents, and the time of
# each local file (received files keep the palmtop's; the palmtop dates what it is sent,
# and directories, by its own clock).
tree_listing() {
  (
    cd "$1"
    find drive got local sync -name '.parlane-sync*' -prune -o -print0 | sort -z | xargs -0 stat -c '%F %s %n'
    find got local sync -type f ! -name '.parlane-sync*' -print0 | sort -z | xargs -0 stat -c '%Y %n'
    find drive got local sync -type f ! -name '.parlane-sync*' -print0 | sort -z | xargs -0 md5sum
    # The sync record, but for the palmtop's dates of the files it was sent.
    sed -E 's/\t[0-9A-F]{8}$//' sync/.parlane-sync
  )
}
status=0
for side in linux windows; do
  normalise <"$scratch/$side/commands.out" >"$scratch/$side.out"
  tree_listing "$scratch/$side" >"$scratch/$side.tree"
done
if ! diff -u "$scratch/linux.out" "$scratch/windows.out"; then
  echo "compare: the two programs printed different things" >&2
  status=1
fi
if ! diff -u "$scratch/linux.tree" "$scratch/windows.tree"; then
  echo "compare: the two programs left different trees" >&2
  status=1
fi
# A run that did nothing would compare equal: the commands must have worked.
grep -q '^Connected on COM1' "$scratch/windows.out" || { echo "compare: ping did not connect" >&2; status=1; }
[ "$(grep -c '^exit 0$' "$scratch/windows.out")" -eq 7 ] || { echo "compare: a command failed" >&2; status=1; }
grep -q 'Timeout occurred!' "$scratch/windows.out" ||
  { echo "compare: the silent far end gave no read time-out" >&2; status=1; }
cmp -s "$scratch/master/drive/DATA/DLE.BIN" "$scratch/windows/got/DATA/DLE.BIN" ||
  { echo "compare: a received file differs from the palmtop's" >&2; status=1; }
cmp -s "$scratch/master/local/random.bin" "$scratch/windows/drive/LOCAL/RANDOM.BIN" ||
  { echo "compare: a sent file differs from the PC's" >&2; status=1; }
# A port the session does not map (COM2) cannot be opened, and says so. Only the Windows
# side: on Linux COM2 is a real device, which no test opens.
no_port=$("$session" run "$prefix" "$windows_cli" --port 2 ping 2>&1) && status=1
case "$no_port" in
  *"Cannot connect to COM2"*"COM2: no such port"*) ;;
  *) echo "compare: COM2, which is not there, gave: $no_port" >&2; status=1 ;;
esac
if [ $status -ne 0 ]; then
  echo "--- Windows program's output:" >&2
  cat "$scratch/windows.out" >&2
fi
exit $status
