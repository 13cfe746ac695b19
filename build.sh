#!/usr/bin/env bash
# Set-up, build and the two everyday entry points of the project.
#
#   ./build.sh demo              build, then run the bundled demo site
#   ./build.sh test              build, then run the whole test suite
#   ./build.sh test --sanitize   the same under AddressSanitizer + UBSan
#   ./build.sh build [--sanitize]  only build
#   ./build.sh fuzz [--runs N] [--seconds N] [HARNESS...]
#                                run the fuzzing harnesses (docs/fuzzing.md)
#   ./build.sh windows           cross-build for Windows, then run its tests
#                                under Wine (docs/windows.md)
#
# Missing Debian packages are installed first (with sudo when not root).
set -Eeuo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

# A step that fails says which command it was; the build's own failure is
# reported by build() with the log's tail.
trap 'echo "build.sh: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev sqlite3 libjsoncpp-dev libssl-dev libzip-dev libpugixml-dev zip unzip
          default-jdk-headless libpdfbox2-java poppler-utils qpdf fonts-wqy-microhei)

# Only the fuzzing harnesses need clang and its libFuzzer runtime; only the
# tests need a browser (they open a run's report in it).
fuzz_packages=(clang libclang-rt-14-dev)
test_packages=(chromium)
# The Windows build: the cross compiler, Wine to run what it built, and
# GoogleTest's source, which is all Debian ships of it for Windows; dpkg-dev
# unpacks the source packages and tclsh makes SQLite's amalgamation.
windows_packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 googletest dpkg-dev tcl)

install_missing_packages() {
  local missing=()
  for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Debian ships SQLite and jsoncpp for mingw only as their source packages.
# apt fetches those from the Debian suites the machine already installs
# from, once it has deb-src entries for them; these are added beside the deb
# ones when the machine has none.
apt_sources=/etc/apt/sources.list.d
added_sources=$apt_sources/tc-debian-src

has_deb_src() {
  grep -Eqs '^Types:.*deb-src' "$apt_sources"/*.sources ||
    grep -Eqs '^deb-src[[:space:]]' /etc/apt/sources.list "$apt_sources"/*.list
}

# The apt source files of one kind that exist: a machine may have only
# deb822 files, only one-line ones, or both.
existing_files() {
  local file
  for file in "$@"; do [ -f "$file" ] && printf '%s\n' "$file"; done
  return 0
}

# The deb822 stanzas and one-line entries of Debian's archive, as deb-src.
deb_src_stanzas() {
  local files
  mapfile -t files < <(existing_files "$apt_sources"/*.sources)
  [ ${#files[@]} -gt 0 ] || return 0
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /(^|\n)Types:([^\n]*[ \t])?deb([ \t\n]|$)/ && /(^|\n)URIs:[^\n]*debian/ {
         sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "${files[@]}"
}

deb_src_lines() {
  local files
  mapfile -t files < <(existing_files /etc/apt/sources.list "$apt_sources"/*.list)
  [ ${#files[@]} -gt 0 ] || return 0
  awk '$1 == "deb" && /debian/ { $1 = "deb-src"; print }' "${files[@]}"
}

add_deb_src() {
  has_deb_src && return 0
  local stanzas lines
  stanzas=$(deb_src_stanzas)
  lines=$(deb_src_lines)
  if [ -z "$stanzas$lines" ]; then
    echo "no Debian archive among the apt sources, so no source package to fetch" >&2
    return 1
  fi
  echo "adding deb-src entries for the configured Debian suites ($added_sources.*)"
  [ -z "$stanzas" ] || printf '%s\n' "$stanzas" | as_root tee "$added_sources.sources" >/dev/null
  [ -z "$lines" ] || printf '%s\n' "$lines" | as_root tee "$added_sources.list" >/dev/null
  as_root apt-get update -q
}

# fetch_source PACKAGE FOLDER: the package's Debian source, with Debian's
# patches applied, unpacked once into FOLDER/PACKAGE-VERSION.
fetch_source() {
  local package=$1 folder=$2
  [ -e "$folder/.fetched" ] && return 0
  rm -rf "$folder"
  mkdir -p "$folder"
  (cd "$folder" && apt-get source -q "$package")
  touch "$folder/.fetched"
}

# The unpacked source folder of a fetched package.
source_folder() {
  local found=("$1/$2"-*/)
  [ -d "${found[0]}" ] || { echo "no source of $2 in $1" >&2; return 1; }
  echo "${found[0]%/}"
}

# Each step checks its own result: build may be called where set -e does not
# hold (in a condition, or with its output redirected to a log).
build() {
  local dir=build flags=()
  if [ "${1:-}" = "--sanitize" ]; then dir=build-sanitize; flags=(-DTC_SANITIZE=ON); fi
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null ||
    { echo "build.sh: configuring $dir failed" >&2; return 1; }
  cmake --build "$dir" -j"$(nproc)" ||
    { echo "build.sh: building $dir failed" >&2; return 1; }
  BUILD_DIR=$dir
}

# Each harness with the longest input it is given, in bytes: enough for the
# inputs it reads in practice and for the nesting and sizes that break readers.
fuzz_harnesses=(fuzz_scenario:16384 fuzz_split_text:1024 fuzz_sign_mapping:4096 fuzz_dates:64
                fuzz_charset:1024 fuzz_sign_data:2048 fuzz_dxf:8192 fuzz_ooxml_archive:16384
                fuzz_ooxml_parts:65536 fuzz_names_file:8192 fuzz_sort_mapping:4096 fuzz_statement_change:4096)

# Builds the harnesses in build-fuzz and runs each from its seed corpus. New
# inputs, the harnesses' own files and the findings stay in one scratch
# folder; it is removed at the end unless something was found, and then
# only the findings and the harnesses' reports are left in it.
fuzz() {
  local limit=() only=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --runs) limit+=(-runs="$2"); shift 2 ;;
      --seconds) limit+=(-max_total_time="$2"); shift 2 ;;
      -*) echo "fuzz: unknown option $1" >&2; exit 2 ;;
      *) [[ " ${fuzz_harnesses[*]} " =~ " $1:" ]] || { echo "fuzz: no harness named $1" >&2; exit 2; }
         only+=("$1"); shift ;;
    esac
  done
  # Without a limit, the short run CI makes: from a fixed seed, so that it
  # makes much the same inputs every time and does not fail by chance.
  [ ${#limit[@]} -gt 0 ] || limit=(-runs=2000 -seed=1)
  command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing" >&2; exit 1; }
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DTC_FUZZ=ON >/dev/null
  cmake --build build-fuzz --target "${only[@]:-fuzzers}" -j"$(nproc)"

  local passed=0 failed=0
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/tc-fuzz.XXXXXX")
  mkdir "$scratch/findings"
  trap 'rm -rf "$scratch/work"; rmdir "$scratch/findings" "$scratch" 2>/dev/null || true' EXIT
  for entry in "${fuzz_harnesses[@]}"; do
    local name=${entry%%:*} max_len=${entry#*:}
    if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " =~ " $name " ]]; then continue; fi
    local work=$scratch/work/$name
    mkdir -p "$work/corpus" "$work/tmp"
    if TMPDIR=$work/tmp UBSAN_OPTIONS=print_stacktrace=1 \
         "build-fuzz/bin/fuzz/$name" "${limit[@]}" -max_len="$max_len" -rss_limit_mb=2048 -timeout=20 \
         -print_final_stats=1 -artifact_prefix="$scratch/findings/$name-" \
         "$work/corpus" "tests/fuzz/corpus/$name" >"$work/log" 2>&1; then
      passed=$((passed + 1))
      echo "$name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$work/log" | tail -1), no finding"
    else
      failed=$((failed + 1))
      cp "$work/log" "$scratch/findings/$name.log"
      tail -n 50 "$work/log"
      echo "$name: FINDING, report in $scratch/findings/$name.log"
    fi
  done
  [ -z "$(ls -A "$scratch/findings")" ] || echo "fuzz: findings kept in $scratch/findings"
  echo "fuzz: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# The Windows build in build-windows, and its tests under Wine. Wine gets a
# prefix of its own in a scratch folder, removed at the end with the Wine
# server that ran it; no display is needed. The Windows programs' temporary
# folder is the prefix's, which must hold nothing new after the suite; what
# failed tests kept there is moved out before the prefix goes.
windows() {
  local started=$SECONDS
  # Wine makes a file whose name holds Chinese characters only when its
  # process runs in a UTF-8 locale, and the tests make such files; C.UTF-8 is
  # part of every Debian system, whatever the caller's locale.
  export LC_ALL=C.UTF-8
  wine_scratch=$(mktemp -d "${TMPDIR:-/tmp}/tc-wine.XXXXXX")
  export WINEPREFIX=$wine_scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
  trap 'end_wine $?' EXIT
  # One Wine server for the whole suite, started apart from the tests: a
  # server that a test's program starts inherits the test's output, and
  # CTest then waits for that server to end before it counts the test done.
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot --init >/dev/null 2>&1
  wine_temp=$(winepath -u 'C:\users\'"$(id -un)"'\Temp' 2>/dev/null)
  mkdir -p "$wine_temp"
  local before
  before=$(ls -A "$wine_temp")

  add_deb_src
  fetch_source sqlite3 build-windows/_deps/sqlite3
  fetch_source libjsoncpp build-windows/_deps/jsoncpp
  local sqlite jsoncpp
  sqlite=$here/$(source_folder build-windows/_deps/sqlite3 sqlite3)
  jsoncpp=$here/$(source_folder build-windows/_deps/jsoncpp libjsoncpp)
  cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTC_SQLITE_SOURCE="$sqlite" -DTC_JSONCPP_SOURCE="$jsoncpp" >/dev/null
  cmake --build build-windows -j"$(nproc)"
  local built=$SECONDS
  ctest --test-dir build-windows --output-on-failure -j"$(nproc)"
  local left
  left=$(comm -13 <(echo "$before") <(ls -A "$wine_temp"))
  if [ -n "$left" ]; then echo "the suite left in the Windows temporary folder:"; echo "$left"; exit 1; fi
  echo "windows: $((built - started)) s to set up Wine and build, $((SECONDS - built)) s to test under Wine"
}

end_wine() {
  wineserver -k 2>/dev/null || true
  if [ "$1" -ne 0 ] && [ -n "$(ls -A "$wine_temp" 2>/dev/null)" ]; then
    local kept
    kept=$(mktemp -d "${TMPDIR:-/tmp}/tc-wine-kept.XXXXXX")
    mv "$wine_temp"/* "$kept"/
    echo "the Windows temporary folder is kept in $kept"
  fi
  rm -rf "$wine_scratch"
}

cmd=${1:-}
shift || true
case "$cmd" in
  demo)
    install_missing_packages
    mkdir -p build
    echo "building (the log goes to build/build.log) ..."
    if ! build > build/build.log 2>&1; then
      tail -40 build/build.log
      echo "build.sh: the build failed; the whole log is build/build.log" >&2
      exit 1
    fi
    "$BUILD_DIR/bin/tcsim" demo --out "$here/out/demo" ;;
  test)
    install_missing_packages "${test_packages[@]}"
    build "$@"
    if [ "$BUILD_DIR" = build-sanitize ]; then
      export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
      export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    fi
    # Every test writes into a folder of its own and removes it when it
    # passes: the suite gets a temporary folder to itself, which must be
    # empty again afterwards.
    suite_temp=$(mktemp -d)
    TMPDIR=$suite_temp ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
    left=$(ls -A "$suite_temp")
    if [ -n "$left" ]; then echo "the suite left in its temporary folder $suite_temp:"; echo "$left"; exit 1; fi
    rmdir "$suite_temp" ;;
  build)
    install_missing_packages
    build "$@" ;;
  fuzz)
    install_missing_packages "${fuzz_packages[@]}"
    fuzz "$@" ;;
  windows)
    install_missing_packages "${windows_packages[@]}"
    windows ;;
  *)
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    [ -z "$cmd" ] || [ "$cmd" = "--help" ] || [ "$cmd" = "-h" ] || exit 2 ;;
esac
