#!/usr/bin/env bash
# Installs what the builds and tests need on Debian 12: the native toolchain
# and libraries, clang for the sanitizer and fuzz builds, the mingw-w64 cross
# compiler and 32-bit Wine, the header-only stb libraries (fdi's PNG
# pictures, for both targets), and what the release packages are made and
# checked with (zip, dpkg-dev, man-db, bash-completion); for the web page
# emscripten, Boost's headers (its checksums and CRC), Chromium and npm, and
# the page's locked node packages (web/package-lock.json: its zip writer and
# Playwright, which never downloads a browser). Does nothing when all of it is
# present.
#   scripts/install-deps.sh           install what is missing (as root or with sudo)
#   scripts/install-deps.sh --check   only say what is missing; exit 1 if anything is
set -euo pipefail
check_only=0
if [ "${1:-}" = --check ]; then check_only=1; fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

packages=(
  cmake ninja-build g++ git
  libgtest-dev libbenchmark-dev libcli11-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 wine wine32:i386
  util-linux procps
  zip unzip dpkg-dev man-db bash-completion
  zlib1g-dev libz-mingw-w64-dev
  libstb-dev
  libgcrypt20-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev libxxhash-dev
  emscripten libboost-dev chromium
)
# npm comes with a nodejs of its own where one is installed; else Debian's.
command -v npm >/dev/null 2>&1 || packages+=(npm)

need_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1

missing=()
for p in "${packages[@]}"; do
  # A package whose triggers another install has left pending (man-db
  # while a .deb with a manual page goes on) is installed all the same.
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
    grep -Eq "install ok (installed|triggers-pending|triggers-awaited)" || missing+=("$p")
done

# The page's node packages, as web/package-lock.json pins them.
web_dir="$(cd "$(dirname "$0")/.." && pwd)/web"
# Installed by npm ci after the lock file last changed.
node_ready() {
  [ -d "$web_dir/node_modules/@playwright/test" ] && [ -d "$web_dir/node_modules/fflate" ] &&
    [ "$web_dir/node_modules/.package-lock.json" -nt "$web_dir/package-lock.json" ]
}
install_node_packages() {
  (cd "$web_dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
}

if [ "$need_i386" -eq 0 ] && [ "${#missing[@]}" -eq 0 ]; then
  if node_ready; then exit 0; fi
  if [ "$check_only" -eq 1 ]; then
    echo "Not installed: the page's node packages (npm ci in web/)" >&2
    exit 1
  fi
  install_node_packages
  exit 0
fi
if [ "$check_only" -eq 1 ]; then
  if [ "$need_i386" -eq 1 ]; then echo "Not enabled: the i386 architecture" >&2; fi
  if [ "${#missing[@]}" -gt 0 ]; then echo "Not installed: ${missing[*]}" >&2; fi
  node_ready || echo "Not installed: the page's node packages (npm ci in web/)" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
if [ "$need_i386" -eq 1 ]; then "${sudo_cmd[@]}" dpkg --add-architecture i386; fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
install_node_packages
