#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the main job need,
# and only those that are missing. Does nothing when all are present. With the argument
# `fuzz`, also what the fuzz preset needs.
set -euo pipefail

# What the engine and its build need.
build_packages=(
  build-essential cmake ninja-build ccache mold pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpcre2-dev
  liblzma-dev lzma-dev
)

# Oracles, peers and helpers that only the tests and benchmarks use; never linked into
# the engine.
test_packages=(
  libgc-dev
  libdouble-conversion-dev
  liblua5.4-dev
  libcairo2-dev
  python3
  tzdata
  librsvg2-bin
  nodejs
  libsquish-dev
  libxml2-utils
)

# The fuzz preset's compiler and the fuzzer's runtime; only scripts/fuzz.sh asks for them.
fuzz_packages=(
  clang
  libclang-rt-14-dev
)

wanted=("${build_packages[@]}" "${test_packages[@]}")
[[ "${1:-}" == fuzz ]] && wanted+=("${fuzz_packages[@]}")
missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "error: need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q </dev/null
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
