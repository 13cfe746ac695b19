#!/usr/bin/env bash
# Set-up, build and the two everyday entry points of the project.
#
#   ./build.sh demo              build, then run the bundled demo site
#   ./build.sh test              build, then run the whole test suite
#   ./build.sh test --sanitize   the same under AddressSanitizer + UBSan
#   ./build.sh build [--sanitize]  only build
#
# Missing Debian packages are installed first (with sudo when not root).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev sqlite3 libjsoncpp-dev libssl-dev libzip-dev libpugixml-dev zip unzip)

install_missing_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
}

build() {
  local dir=build flags=()
  if [ "${1:-}" = "--sanitize" ]; then dir=build-sanitize; flags=(-DTC_SANITIZE=ON); fi
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
  BUILD_DIR=$dir
}

cmd=${1:-}
shift || true
case "$cmd" in
  demo)
    install_missing_packages
    build
    "$BUILD_DIR/bin/tcsim" demo ;;
  test)
    install_missing_packages
    build "$@"
    if [ "$BUILD_DIR" = build-sanitize ]; then
      export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
      export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    fi
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" ;;
  build)
    install_missing_packages
    build "$@" ;;
  *)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    [ -z "$cmd" ] || [ "$cmd" = "--help" ] || [ "$cmd" = "-h" ] || exit 2 ;;
esac
