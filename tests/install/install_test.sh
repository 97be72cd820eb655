#!/usr/bin/env bash
# The install below an arbitrary prefix (with a space in it): the layout, the relative RPATH,
# the desktop entry and AppStream metadata through their validators, --version and --help
# without a display, the DEMO package of plugins/ built outside the tree against the
# installed SDK, and the installed client loading that package against the reference server
# (installed_client.e2e.sh, with words on its command line that must change nothing) without
# writing anything below the prefix.
#   tests/install/install_test.sh <source folder> <build folder> <application id>
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
id=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/qln-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/any prefix"
fail() { echo "install_test: FAILED: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

for f in bin/qlnwin bin/qlnreg \
    lib/quillon/libqlnplatform.so lib/quillon/libLustrelKit.so lib/quillon/libqlnlib.so \
    share/quillon/localization.eng share/quillon/localization.rus \
    "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
    share/man/man1/qlnwin.1.gz share/man/man1/qlnreg.1.gz \
    share/doc/quillon/copyright share/doc/quillon/changelog.gz \
    include/quillon/qlnplatform/Classes.h include/quillon/LustrelKit/bButtons.h \
    include/quillon/qlnlib/qln_app.h \
    lib/cmake/Quillon/QuillonConfig.cmake lib/cmake/Quillon/QuillonPlugin.cmake; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x$size/apps/$id.png"
    [ -f "$icon" ] || fail "no $size pixel icon"
    [ "$(identify -format %wx%h "$icon")" = "${size}x$size" ] || fail "the $size pixel icon has another size"
done
# No library of ours outside the private folder, nothing of the shell's own headers.
[ -z "$(find "$prefix" -name 'lib*.so*' -not -path '*/lib/quillon/*')" ] || fail "a library outside lib/quillon"
[ ! -e "$prefix/include/quillon/qlnwin" ] || fail "the shell's headers are installed"

# The programs find the libraries relative to themselves, the libraries each other.
for f in bin/qlnwin bin/qlnreg; do
    readelf -d "$prefix/$f" | grep -q 'RUNPATH.*\[\$ORIGIN/../lib/quillon\]' || fail "$f has no relative RUNPATH"
done
readelf -d "$prefix/lib/quillon/libqlnlib.so" | grep -q 'RUNPATH.*\[\$ORIGIN\]' || fail "libqlnlib.so has no RUNPATH \$ORIGIN"
env -u LD_LIBRARY_PATH ldd "$prefix/bin/qlnwin" | grep -qF "$prefix/bin/../lib/quillon/libqlnlib.so" ||
    fail "qlnwin does not find its libraries in the prefix"

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

# --version and --help without a display; other arguments change nothing.
version=$(env -u DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/qlnwin" --version) || fail "qlnwin --version"
[[ "$version" =~ ^Quillon\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "qlnwin --version said: $version"
help=$(env -u DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/qlnwin" --unknown -reverse --help) || fail "qlnwin --help"
grep -q -- "--version" <<<"$help" || fail "qlnwin --help does not list --version"
env -u DISPLAY "$prefix/bin/qlnreg" --version | grep -q "^qlnreg [0-9]" || fail "qlnreg --version"

# The sample package outside the tree, against the installed SDK only.
mkdir -p "$work/sdk"
cat >"$work/sdk/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(DemoPackage LANGUAGES CXX)
find_package(Quillon 1.0 REQUIRED)
add_subdirectory("$src/plugins/DEMO" DEMO)
CMAKE
cmake -S "$work/sdk" -B "$work/sdk/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_PREFIX_PATH="$prefix" >"$work/sdk.log" 2>&1 &&
    cmake --build "$work/sdk/build" >>"$work/sdk.log" 2>&1 || { cat "$work/sdk.log"; fail "the SDK build of DEMO"; }
package="$work/sdk/build/Plugins/DEMO/DEMO.bpl"
[ -f "$package" ] || fail "the SDK build made no Plugins/DEMO/DEMO.bpl"
grep -q "$src/platform/include\|$src/framework/include" "$work/sdk/build/compile_commands.json" &&
    fail "the SDK build used the source tree's headers"
readelf -d "$package" | grep -q 'R.*PATH' && fail "the package carries a library path of this machine"

# The installed client with that package; nothing written below the prefix meanwhile.
manifest() { (cd "$prefix" && find . -printf '%p %s %T@ %m\n' | sort); }
manifest >"$work/before"
E2E_NAME=installed_prefix E2E_PROGRAM="$prefix/bin/qlnwin" E2E_PLUGINS="$work/sdk/build" \
    E2E_CLIENT_ARGS="--unknown-option -x some-file.txt" \
    "$src/tests/e2e/run.sh" "$src/tests/install/installed_client.e2e.sh" "$build" || fail "the installed client"
manifest >"$work/after"
diff "$work/before" "$work/after" || fail "the installed client wrote below its prefix"
echo "install_test: passed"
