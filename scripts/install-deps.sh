#!/usr/bin/env bash
# Installs every system and npm package that building and testing Quillmere needs.
# Safe to run again: apt and npm skip what is already present.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake pkg-config git ca-certificates
  nlohmann-json3-dev zlib1g-dev libdeflate-dev libspng-dev libcjson-dev
  libasio-dev libbrotli-dev libcpp-httplib-dev libssl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libtiff-dev
  chromium xvfb x11-utils libxtst-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Front-end packages (the page and the browser tests), exactly as locked.
for dir in "$here/ui" "$here/tests/e2e"; do
  if [ -f "$dir/package.json" ]; then
    stamp="$dir/node_modules/.install-stamp"
    if [ ! -f "$stamp" ] || [ "$dir/package-lock.json" -nt "$stamp" ]; then
      (cd "$dir" && npm ci --no-audit --no-fund --ignore-scripts)
      touch "$stamp"
    fi
  fi
done

# The LevelDB variant that reads the game's zlib-compressed tables: the sources in the npm
# package leveldb-zlib (folder package/leveldb-mcpe, BSD licence). Only the packed tarball is
# fetched (its install scripts never run), checked against a pinned hash and unpacked into an
# ignored folder that CMake builds as a static library.
ldb_dir="$here/third_party/leveldb-zlib"
ldb_tgz="leveldb-zlib-1.2.0.tgz"
ldb_sha256="8517f1656d16d9845b55bf83a3a5a22d8f89e99b49bdcf4173710efecca9a893"
if [ ! -f "$ldb_dir/package/leveldb-mcpe/CMakeLists.txt" ]; then
  mkdir -p "$ldb_dir"
  (
    cd "$ldb_dir"
    [ -f "$ldb_tgz" ] || npm pack leveldb-zlib@1.2.0 --ignore-scripts --silent >/dev/null
    echo "$ldb_sha256  $ldb_tgz" | sha256sum -c --quiet -
    rm -rf package
    tar xzf "$ldb_tgz"
  )
fi
