#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache
  libgtest-dev libgmock-dev googletest
  qt6-base-dev qt6-base-dev-tools libqt6svg6
  clang libclang-rt-14-dev clang-format-14
  lrzsz rsync sqlite3 git
  ckermit time
  libfuse3-dev fuse3
  xvfb xauth imagemagick
  python3 python3-matplotlib
  dpkg-dev desktop-file-utils appstream man-db groff-base lintian
  g++-mingw-w64-x86-64-posix wine64
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
