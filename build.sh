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
#   ./build.sh package           build both, then make dist/plm-extensions_VERSION_amd64.deb
#                                and dist/plm-extensions-VERSION-windows-x64.zip
#   ./build.sh bench             build, run every benchmark, print one table
#                                of their ratios (docs/performance.md)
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
# tests need a browser (they open a run's report in it) and a JUnit reader
# (Debian's python3-junitparser reads the junit.xml files tcsim writes).
fuzz_packages=(clang libclang-rt-14-dev)
test_packages=(chromium python3-junitparser libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-draw-nogui)
# The Windows build: the cross compiler, Wine to run what it built, and
# GoogleTest's source, which is all Debian ships of it for Windows; dpkg-dev
# unpacks the source packages and tclsh makes SQLite's amalgamation; zlib is
# the one library Debian builds for mingw.
windows_packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 googletest dpkg-dev tcl
                  libz-mingw-w64-dev)
# The packages: dpkg-dev computes the .deb's dependencies, lintian checks it,
# python3-markdown turns the docs into the Windows bundle's HTML.
package_packages=(dpkg-dev lintian python3-markdown)

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

install_missing_packages() {
  local missing=()
  for p in "${packages[@]}" "$@"; do
    is_installed "$p" && continue
    # A desktop's LibreOffice with its windows does the same work as the
    # -nogui build; installing the one would remove the other.
    [ "${p%-nogui}" != "$p" ] && is_installed "${p%-nogui}" && continue
    missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Debian ships SQLite, jsoncpp, libzip and pugixml for mingw only as their
# source packages.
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

# The benchmark programs; each alternates its rounds and prints a "ratio:"
# line per run it measures against its floor.
bench_programs=(bench_staging_insert bench_erp_send_boms bench_bom_save)

# Runs every benchmark (their own output goes to build/bench/NAME.txt) and
# prints their ratio lines as one table.
bench() {
  mkdir -p "$BUILD_DIR/bench"
  local program table=""
  for program in "${bench_programs[@]}"; do
    echo "running $program (output in $BUILD_DIR/bench/$program.txt) ..."
    "$BUILD_DIR/bin/$program" > "$BUILD_DIR/bench/$program.txt" 2>&1 ||
      { tail -20 "$BUILD_DIR/bench/$program.txt"; echo "build.sh: $program failed" >&2; return 1; }
    table+=$(sed -n "s/^ratio: */$program  /p" "$BUILD_DIR/bench/$program.txt")$'\n'
  done
  echo
  echo "median ratio to each floor over alternating rounds, with the interquartile range:"
  printf '%s' "$table"
}

# CTest starts first the tests that took longest in the tree's last run
# (Testing/Temporary/CTestCostData.txt), and in a tree that has never run,
# such as a clean clone's, it starts them in the order they were declared,
# where the sweeps, the longest, come last and the suite ends on them alone.
# A tree with no times of its own takes the Linux build's, which
# ./build.sh test leaves: the same tests, with the same long ones.
seed_test_times() {
  local times=Testing/Temporary/CTestCostData.txt
  if [ "$1" != build ] && [ ! -e "$1/$times" ] && [ -e "build/$times" ]; then
    mkdir -p "$1/Testing/Temporary"
    cp "build/$times" "$1/$times"
  fi
}

# Each step checks its own result: build may be called where set -e does not
# hold (in a condition, or with its output redirected to a log).
build() {
  local dir=build flags=()
  if [ "${1:-}" = "--sanitize" ]; then dir=build-sanitize; flags=(-DTC_SANITIZE=ON -DTC_UNITY=ON); fi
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
  local started=$SECONDS only_build=
  [ "${1:-}" != --build-only ] || only_build=1
  # Wine makes a file whose name holds Chinese characters only when its
  # process runs in a UTF-8 locale, and the tests make such files; C.UTF-8 is
  # part of every Debian system, whatever the caller's locale.
  export LC_ALL=C.UTF-8
  wine_scratch=$(mktemp -d "${TMPDIR:-/tmp}/tc-wine.XXXXXX")
  export WINEPREFIX=$wine_scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
  trap 'end_wine $?' EXIT
  # wineserver changes into the prefix, so the folder must exist before it.
  mkdir -p "$WINEPREFIX"
  # One Wine server for the whole suite, started apart from the tests: a
  # server that a test's program starts inherits the test's output, and
  # CTest then waits for that server to end before it counts the test done.
  wineserver -p </dev/null >/dev/null 2>&1
  # Wine makes its prefix while the sources are fetched and the build is
  # configured, which need no Wine; the build runs programs under Wine (the
  # test programs list their tests), so it waits for the prefix.
  wineboot --init </dev/null >/dev/null 2>&1 &
  local wineboot=$!

  add_deb_src
  fetch_source sqlite3 build-windows/_deps/sqlite3
  fetch_source libjsoncpp build-windows/_deps/jsoncpp
  fetch_source libzip build-windows/_deps/libzip
  fetch_source pugixml build-windows/_deps/pugixml
  local sqlite jsoncpp libzip pugixml
  sqlite=$here/$(source_folder build-windows/_deps/sqlite3 sqlite3)
  jsoncpp=$here/$(source_folder build-windows/_deps/jsoncpp libjsoncpp)
  libzip=$here/$(source_folder build-windows/_deps/libzip libzip)
  pugixml=$here/$(source_folder build-windows/_deps/pugixml pugixml)
  cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTC_SQLITE_SOURCE="$sqlite" -DTC_JSONCPP_SOURCE="$jsoncpp" \
        -DTC_LIBZIP_SOURCE="$libzip" -DTC_PUGIXML_SOURCE="$pugixml" >/dev/null
  wait "$wineboot" || { echo "windows: wineboot --init failed" >&2; return 1; }
  wine_temp=$(winepath -u 'C:\users\'"$(id -un)"'\Temp' 2>/dev/null)
  mkdir -p "$wine_temp"
  local before
  before=$(ls -A "$wine_temp")
  echo "windows: $((SECONDS - started)) s to set up Wine, fetch the sources and configure"
  cmake --build build-windows -j"$(nproc)"
  local built=$SECONDS
  [ -z "$only_build" ] || return 0
  seed_test_times build-windows
  ctest --test-dir build-windows --output-on-failure -j"$(nproc)"
  local left
  left=$(comm -13 <(echo "$before") <(ls -A "$wine_temp"))
  if [ -n "$left" ]; then echo "the suite left in the Windows temporary folder:"; echo "$left"; exit 1; fi
  echo "windows: $((built - started)) s to set up Wine and build, $((SECONDS - built)) s to test under Wine"
}

end_wine() {
  wineserver -k 2>/dev/null || true
  if [ "$1" -ne 0 ] && [ -n "${wine_temp:-}" ] && [ -n "$(ls -A "$wine_temp" 2>/dev/null)" ]; then
    local kept
    kept=$(mktemp -d "${TMPDIR:-/tmp}/tc-wine-kept.XXXXXX")
    mv "$wine_temp"/* "$kept"/
    echo "the Windows temporary folder is kept in $kept"
  fi
  rm -rf "$wine_scratch"
}

# The packages, in dist/. Both are made from the build trees as they are:
# build (Linux) and build-windows, with the programs stripped of their
# debugging sections; the version is the VERSION file's.
version=$(cat VERSION)

# Files and folders of a package get one time, the last commit's, so that
# the same sources make the same package.
package_time() {
  git log -1 --format=%ct 2>/dev/null || date +%s
}

# install_tree FROM TO: FROM's files below TO, programs 0755, others 0644.
install_tree() {
  local from=$1 to=$2 file
  (cd "$from" && find . -type f -print0) | while IFS= read -r -d '' file; do
    if [ -x "$from/$file" ]; then install -D -m 0755 "$from/$file" "$to/$file"
    else install -D -m 0644 "$from/$file" "$to/$file"; fi
  done
}

# dist/plm-extensions_VERSION_amd64.deb in Debian's layout. tcsim finds its
# libraries, stand-ins and files relative to its own file, which it reads
# through /proc/self/exe, the link resolved: so bin, lib and share/tcsim stay
# together under /usr/lib/plm-extensions, and /usr/bin/tcsim links to the
# program there. The demo site, which is data, lives in /usr/share and is
# linked in; tc_root holds the stand-in dashboard, a program, and stays.
package_deb() {
  local name=plm-extensions time stage root lib doc
  time=$(package_time)
  stage=$(mktemp -d "${TMPDIR:-/tmp}/tc-deb.XXXXXX")
  root=$stage/debian/$name
  lib=$root/usr/lib/$name
  doc=$root/usr/share/doc/$name
  install -D -m 0755 build/bin/tcsim "$lib/bin/tcsim"
  install_tree build/bin/standins "$lib/bin/standins"
  local library
  for library in build/lib/*.so; do install -D -m 0644 "$library" "$lib/lib/${library##*/}"; done
  install_tree build/share/tcsim/tc_root "$lib/share/tcsim/tc_root"
  install_tree build/share/tcsim/examples "$root/usr/share/$name/examples"
  ln -s ../../../../share/$name/examples "$lib/share/tcsim/examples"
  mkdir -p "$root/usr/bin"
  ln -s ../lib/$name/bin/tcsim "$root/usr/bin/tcsim"
  install -D -m 0644 packaging/deb/copyright "$doc/copyright"
  mkdir -p "$root/usr/share/man/man1"
  gzip -9n < packaging/deb/tcsim.1 > "$root/usr/share/man/man1/tcsim.1.gz"
  chmod 0644 "$root/usr/share/man/man1/tcsim.1.gz"
  install -D -m 0644 README.md "$doc/README.md"
  local page
  for page in docs/*.md; do install -D -m 0644 "$page" "$doc/$page"; done
  { printf '%s (%s) unstable; urgency=medium\n\n  * Release %s.\n\n' "$name" "$version" "$version"
    printf ' -- %s  %s\n' "$(package_maintainer)" "$(LC_ALL=C date -u -R -d "@$time")"
  } | gzip -9n > "$doc/changelog.Debian.gz"
  chmod 0644 "$doc/changelog.Debian.gz"

  local file elf=()
  while IFS= read -r -d '' file; do
    if head -c 4 "$file" | grep -q $'^\x7fELF'; then elf+=("$file"); fi
  done < <(find "$root" -type f -print0)
  for file in "${elf[@]}"; do
    case "$file" in
      *.so) strip --remove-section=.comment --remove-section=.note --strip-unneeded "$file" ;;
      *) strip --remove-section=.comment --remove-section=.note "$file" ;;
    esac
    # Every library is found beside the program ($ORIGIN), none in the build tree.
    if readelf -d "$file" | grep -E 'R(UN)?PATH' | grep -qv '\[\$ORIGIN'; then
      echo "package: $file has a library path outside the package:" >&2
      readelf -d "$file" | grep -E 'R(UN)?PATH' >&2
      return 1
    fi
  done

  # dpkg-shlibdeps works in a source tree: debian/control names the package
  # and debian/NAME holds what goes into it.
  printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$name" "$name" > "$stage/debian/control"
  mkdir -p "$root/DEBIAN"
  # The project's own libraries have no shlibs entry, and need none: they are
  # in the package itself.
  local shlibs
  shlibs=$(cd "$stage" && dpkg-shlibdeps -O -l"$lib/lib" "${elf[@]#$stage/}" 2> >(grep -v "can't extract name and version" >&2 || true) | sed -n 's/^shlibs:Depends=//p')
  [ -n "$shlibs" ] || { echo "package: dpkg-shlibdeps found no dependency" >&2; return 1; }
  sed -e "s/@VERSION@/$version/" -e "s/@MAINTAINER@/$(package_maintainer)/" \
      -e "s/@INSTALLED_SIZE@/$(du -sk --apparent-size "$root" | cut -f1)/" -e "s/@SHLIBS@/$shlibs/" \
      packaging/deb/control.in > "$root/DEBIAN/control"
  chmod 0644 "$root/DEBIAN/control"
  find "$root" -type d -exec chmod 0755 {} +
  find "$root" -exec touch -h -d "@$time" {} +
  mkdir -p dist
  SOURCE_DATE_EPOCH=$time dpkg-deb --build --root-owner-group "$root" "dist/${name}_${version}_amd64.deb"
  rm -rf "$stage"
}

# dist/plm-extensions-VERSION-windows-x64.zip: the three deliverables at the
# top, as a site copies them to its server, and beside them tcsim's folder
# in the layout tcsim finds its files by (bin with its DLLs, the deliverables
# again and the stand-ins; share/tcsim with tc_root and the demo), the docs
# as HTML and the licences of what the programs carry inside. The jar and
# its stamp image are Java's, from the Linux build; a JRE is the site's.
package_zip() {
  local name=plm-extensions-$version-windows-x64 time stage top tcsim
  time=$(package_time)
  stage=$(mktemp -d "${TMPDIR:-/tmp}/tc-zip.XXXXXX")
  top=$stage/$name
  tcsim=$top/tcsim
  # Programs lose their symbols; DLLs keep what their tables need.
  local strip=x86_64-w64-mingw32-strip deliverable file
  mkdir -p "$tcsim/bin/standins" "$tcsim/share/tcsim/tc_root/bin" "$tcsim/docs" "$top/licenses"
  for deliverable in bqxe_itk libwv dn_itk; do
    "$strip" --strip-unneeded -o "$top/$deliverable.dll" "build-windows/bin/$deliverable.dll"
    cp "$top/$deliverable.dll" "$tcsim/bin/"
    # The copies a site takes are checked as the build's are.
    cmake -DDELIVERABLE=$deliverable -DFILE="$top/$deliverable.dll" -DOBJDUMP=x86_64-w64-mingw32-objdump \
          -P cmake/check_dll_tables.cmake >/dev/null
    cmake -DFILE="$top/$deliverable.dll" -DOBJDUMP=x86_64-w64-mingw32-objdump -DVERSION_FILE=VERSION \
          -P cmake/check_dll_version.cmake >/dev/null
  done
  for file in libtcserver.dll oci.dll; do
    "$strip" --strip-unneeded -o "$tcsim/bin/$file" "build-windows/bin/$file"
  done
  "$strip" --strip-all -o "$tcsim/bin/tcsim.exe" build-windows/bin/tcsim.exe
  # The stand-ins, and the script-host jobs beside the Word and Excel ones.
  for file in build-windows/bin/standins/*; do
    case "$file" in
      *.exe) "$strip" --strip-all -o "$tcsim/bin/standins/${file##*/}" "$file" ;;
      *) cp "$file" "$tcsim/bin/standins/" ;;
    esac
  done
  "$strip" --strip-all -o "$tcsim/share/tcsim/tc_root/bin/PQ_ProjectDashboard.exe" \
           build-windows/share/tcsim/tc_root/bin/PQ_ProjectDashboard.exe
  cp build/share/tcsim/tc_root/bin/insert_pdf.jar build/share/tcsim/tc_root/bin/wvxe_img.tif \
     "$tcsim/share/tcsim/tc_root/bin/"
  cp -r build-windows/share/tcsim/examples "$tcsim/share/tcsim/"
  /usr/bin/python3 packaging/windows/docs_to_html.py "$tcsim/docs" README.md docs/*.md
  sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' packaging/windows/README.txt > "$top/README.txt"
  # Linked into the programs: the compiler's runtime and the libraries built
  # from Debian's sources, each with its Debian copyright file.
  local source
  for source in sqlite3 jsoncpp libzip pugixml; do
    cp "$(source_folder build-windows/_deps/$source "${source/jsoncpp/libjsoncpp}")/debian/copyright" \
       "$top/licenses/$source.txt"
  done
  cp /usr/share/doc/libz-mingw-w64-dev/copyright "$top/licenses/zlib.txt"
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$top/licenses/gcc-runtime.txt"
  cp /usr/share/doc/mingw-w64-common/copyright "$top/licenses/mingw-w64-runtime.txt"
  find "$top" -type d -exec chmod 0755 {} +
  find "$top" -type f -exec chmod 0644 {} +
  find "$top" -exec touch -h -d "@$time" {} +
  mkdir -p dist
  rm -f "dist/$name.zip"
  # The bundle's own files at the top of the archive, in one order.
  (cd "$top" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | zip -q -X -D -@ "$here/dist/$name.zip")
  rm -rf "$stage"

  # The zip as a site unpacks it, in a Wine prefix of its own: the demo runs
  # cleanly, and the sign-off scenario's Word and Excel documents come back
  # with the signers and dates in their XML and no placeholder of them left.
  # The folder is removed when all holds and kept otherwise.
  local check
  check=$(mktemp -d "${TMPDIR:-/tmp}/tc-zip-demo.XXXXXX")
  if ! (
    export LC_ALL=C.UTF-8 WINEPREFIX=$check/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
    trap 'wineserver -k 2>/dev/null || true' EXIT
    mkdir -p "$WINEPREFIX" "$check/zip"
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot --init >/dev/null 2>&1
    unzip -q "dist/$name.zip" -d "$check/zip"
    wine "$check/zip/tcsim/bin/tcsim.exe" demo --out "$check/demo" >"$check/demo.log" 2>&1 ||
      { tail -20 "$check/demo.log"; echo "package: the zip's demo failed" >&2; exit 1; }
    local datasets=$check/demo/05-signoff-dataset/datasets part value
    for part in "BQ2001_A-card/工艺卡.docx word/document.xml 王五 2026-03-04 赵六 2026-03-06" \
                "BQ2001_A-parts/物料清单.xlsx xl/sharedStrings.xml 王五 2026-03-04 赵六"; do
      set -- $part
      local xml
      xml=$(unzip -p "$datasets/$1" "$2") || { echo "package: the demo left no $1" >&2; exit 1; }
      for value in "${@:3}" ; do
        grep -qF "$value" <<<"$xml" || { echo "package: $1 holds no $value after the zip's demo" >&2; exit 1; }
      done
      if grep -qE '\{\{(审核|批准)' <<<"$xml"; then echo "package: $1 still holds a signer's placeholder" >&2; exit 1; fi
    done
  ); then
    echo "package: the zip's demo is kept in $check" >&2
    return 1
  fi
  rm -rf "$check"
  echo "package: the zip's demo stamped the Word and Excel documents under Wine"
}

# Who makes the packages: the name in their changelog and control file.
package_maintainer() {
  echo "PLM extensions maintainers <plm-extensions@example.org>"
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
    seed_test_times "$BUILD_DIR"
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
  package)
    install_missing_packages "${windows_packages[@]}" "${package_packages[@]}"
    build
    # The Windows build's tests are left to ./build.sh windows; its build
    # still needs Wine, which runs the test programs to list their tests.
    (windows --build-only)
    package_deb
    # Lintian's errors fail the packaging; its warnings are shown.
    lintian --fail-on error "dist/plm-extensions_${version}_amd64.deb"
    package_zip
    ls -l dist ;;
  bench)
    install_missing_packages
    build
    bench ;;
  *)
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
    [ -z "$cmd" ] || [ "$cmd" = "--help" ] || [ "$cmd" = "-h" ] || exit 2 ;;
esac
