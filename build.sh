#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then
# configures and builds the tool, the plug-in and the benchmarks into build/.
# Extra arguments go to CMake's configure; ORVANE_EXTRA_PACKAGES names more
# packages to install first (test.sh adds the test tools so).
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  cmake ninja-build g++ pkg-config
  libcli11-dev nlohmann-json3-dev libstb-dev
  libwxgtk3.2-dev libx11-dev
)
read -ra extra <<<"${ORVANE_EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")
missing=()
for package in "${packages[@]}"; do
  # A Node.js from elsewhere (NodeSource) brings its own npm, and conflicts
  # with Debian's npm package.
  [ "$package" = npm ] && command -v npm >/dev/null && continue
  [ "$package" = nodejs ] && command -v node >/dev/null && continue
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # Another install may hold the package lock for a while: wait for it.
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q \
    --no-install-recommends "${missing[@]}"
fi

. cmake/configure.sh

configure build -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build
