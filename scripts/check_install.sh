#!/usr/bin/env bash
# Checks what the build in BUILD_DIR installs and packages (run by scripts/test.sh after
# the normal build): the install into a scratch prefix holds every file, the desktop entry
# and the metainfo validate, each manual page renders, and the .deb builds, passes
# lintian (when installed) and its programs run from a scratch root.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
build=$(cd "$BUILD_DIR" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check_install: $*" >&2
  exit 1
}

echo "-- install into a scratch prefix"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
app=org.parlane.Parlane
expected=(
  bin/parlane bin/parlane-cli bin/parlane-mount bin/palmsim
  share/applications/$app.desktop
  share/metainfo/$app.metainfo.xml
  share/icons/hicolor/32x32/apps/parlane.png
  share/icons/hicolor/64x64/apps/parlane.png
  share/icons/hicolor/scalable/apps/parlane.svg
  share/doc/parlane/copyright
  share/doc/parlane/changelog.gz
)
# A manual page for every program installed into bin/.
for program in "$prefix"/bin/*; do
  expected+=("share/man/man1/$(basename "$program").1.gz")
done
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || fail "missing after install: $f"
done
for program in "$prefix"/bin/*; do
  [ -x "$program" ] || fail "not executable: $program"
done

echo "-- desktop entry and metainfo"
desktop-file-validate "$prefix/share/applications/$app.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml"

echo "-- manual pages"
for page in "$prefix"/share/man/man1/*.1.gz; do
  # Warnings of the formatter (a bad request, a line it cannot set) fail the check.
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -c "^NAME" >/dev/null || fail "$(basename "$page") renders nothing"
done

echo "-- Debian package"
(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(ls "$build"/parlane_*.deb)
# Read once: grep -q stops at its match, and under pipefail the writer cut short would fail.
info=$(dpkg-deb --info "$deb")
grep -q "Depends: .*libqt6widgets6" <<<"$info" || fail "the package lacks its Qt dependency"
grep -q "Depends: .*fuse3" <<<"$info" || fail "the package lacks fuse3 for unmounting"
if command -v lintian >/dev/null; then
  # Errors fail the check; warnings are shown.
  status=0
  report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
  grep -v "running with root privileges" <<<"$report" || true
  [ "$status" -eq 0 ] || fail "lintian reports errors"
fi
root=$scratch/root
dpkg -x "$deb" "$root"
version=$(sed -n 's/^project(Parlane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for program in parlane-cli parlane-mount palmsim parlane; do
  answer=$("$root/usr/bin/$program" --version) || fail "$program --version from the package"
  [ "$answer" = "$program $version" ] || fail "$program --version from the package says: $answer"
done
"$root/usr/bin/parlane-cli" --help | grep -c "^Usage: parlane-cli" >/dev/null || fail "parlane-cli from the package"
"$root/usr/bin/parlane-mount" --help | grep -c "^Usage: parlane-mount" >/dev/null || fail "parlane-mount from the package"
"$root/usr/bin/palmsim" --help | grep -c "^palmsim:" >/dev/null || fail "palmsim --help from the package"
echo "check_install: all good ($(basename "$deb"))"
