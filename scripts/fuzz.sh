#!/usr/bin/env bash
# A longer fuzzing run of both libFuzzer targets (the client's reply parser and the far
# end's request decoder): SECONDS_EACH seconds each (default 600), corpora kept in
# build-fuzz/tests/fuzz/*_corpus between runs. A crash leaves its input as crash-* in the
# current directory; turn it into a regression test before fixing it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds=${SECONDS_EACH:-600}
CC=clang CXX=clang++ BUILD_DIR=build-fuzz scripts/build.sh -DPARLANE_GUI=OFF -DPARLANE_FUZZ=ON
for target in reply_fuzz request_fuzz; do
  echo "== $target for $seconds s =="
  build-fuzz/tests/fuzz/$target -max_total_time="$seconds" -rss_limit_mb=2048 \
    build-fuzz/tests/fuzz/${target}_corpus tests/fuzz/seeds/$target
done
