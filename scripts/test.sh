#!/usr/bin/env bash
# The whole test command: installs what is missing, builds from scratch and runs every
# test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_DIR=build-test
rm -rf "$BUILD_DIR"
BUILD_DIR=$BUILD_DIR scripts/build.sh
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600
