#!/usr/bin/env bash
# The whole test command: installs what is missing, builds from scratch and runs every
# test through CTest, three times over:
#   1. the normal build (g++, with the GUI): every test, the short soak included; then its
#      install into a scratch prefix and its Debian package are checked;
#   2. the core and end-to-end suites built with AddressSanitizer and UBSan;
#   3. a clang build of the libFuzzer targets, each run for a short while;
#   4. the Windows build (mingw-w64) of the core and parlane-cli, its tests run under
#      wine64 against the normal build's palmsim, and its zip (when both are installed);
# and first of all checks that every C++ file is laid out as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

rm -rf build-test build-test-asan build-test-fuzz build-test-windows

echo "== format check =="
scripts/format_check.sh

echo "== normal build =="
BUILD_DIR=build-test scripts/build.sh
ctest --test-dir build-test --output-on-failure -j"$jobs" --timeout 600
BUILD_DIR=build-test scripts/check_install.sh

echo "== sanitizer build (address, undefined) =="
BUILD_DIR=build-test-asan scripts/build.sh -DPARLANE_GUI=OFF -DPARLANE_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-test-asan --output-on-failure -j"$jobs" --timeout 600 -LE soak

echo "== fuzz smoke runs =="
CC=clang CXX=clang++ BUILD_DIR=build-test-fuzz scripts/build.sh -DPARLANE_GUI=OFF -DPARLANE_FUZZ=ON
ctest --test-dir build-test-fuzz --output-on-failure -j"$jobs" --timeout 600

if command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -x /usr/lib/wine/wine64 ]; then
  echo "== Windows build (mingw-w64), tests under wine64 =="
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake --preset windows -B build-test-windows -DPARLANE_LINUX_BUILD_DIR="$PWD/build-test" "${launcher[@]}" >/dev/null
  cmake --build build-test-windows -j"$jobs"
  ctest --test-dir build-test-windows --output-on-failure --timeout 300
  (cd build-test-windows && cpack >/dev/null)
  python3 -m zipfile -l build-test-windows/parlane-cli-*-win64.zip
else
  echo "== Windows build skipped: g++-mingw-w64-x86-64-posix or wine64 is missing =="
fi
