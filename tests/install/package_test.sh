#!/usr/bin/env bash
# The Debian package: built by CPack with dependencies computed from the shared libraries,
# checked by lintian (no errors), then - as root only - installed with dpkg, the installed
# client logged in against the reference server and loading the DEMO package
# (installed_client.e2e.sh), and removed again (purged) with nothing of it left.
#   tests/install/package_test.sh <source folder> <build folder>
# Exit code 77 (a skipped test) when not run as root or when quillon is already installed.
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qln-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: FAILED: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/quillon_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6core6 libqt6widgets6 libsqlite3-0 zlib1g libc6 qt6-qpa-plugins; do
    grep -q "\b$dep\b" <<<"$depends" || fail "the package does not depend on $dep: $depends"
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/qlnwin ./usr/bin/qlnreg ./usr/lib/quillon/libqlnlib.so ./usr/share/quillon/localization.eng \
    ./usr/share/doc/quillon/copyright ./usr/include/quillon/qlnlib/qln_app.h ./usr/lib/cmake/Quillon/QuillonConfig.cmake; do
    grep -q " $f\$" <<<"$contents" || fail "$f is not in the package"
done
root=()
[ "$(id -u)" -eq 0 ] && root=(--allow-root)
lintian --no-cfg "${root[@]}" --fail-on error "$deb" || fail "lintian reports errors"

if [ "$(id -u)" -ne 0 ]; then
    echo "package_test: installing with dpkg needs root; the install and removal were skipped"
    exit 77
fi
# One package test at a time on this machine, as dpkg allows.
exec 9>/var/lock/quillon-package-test.lock
flock -w 240 9 || fail "another package test holds the lock"
if dpkg-query -W -f='${Status}' quillon 2>/dev/null | grep -q "installed"; then
    echo "package_test: quillon is installed on this machine; the test does not replace it"
    exit 77
fi
remove() { dpkg --purge quillon >/dev/null 2>&1 || true; rm -rf "$work"; }
trap remove EXIT
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
[ "$(/usr/bin/qlnwin --version)" = "Quillon $(dpkg-deb -f "$deb" Version)" ] || fail "the installed qlnwin --version"
E2E_NAME=installed_package E2E_PROGRAM=/usr/bin/qlnwin E2E_PLUGINS="$build/server-plugins" \
    "$src/tests/e2e/run.sh" "$src/tests/install/installed_client.e2e.sh" "$build" || fail "the installed client"
# Removed and purged: not even dpkg's record of it stays behind.
dpkg --purge quillon >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
for f in /usr/bin/qlnwin /usr/lib/quillon /usr/include/quillon /usr/share/quillon; do
    [ ! -e "$f" ] || fail "$f is left after the removal"
done
! dpkg-query -W quillon >/dev/null 2>&1 || fail "dpkg still knows the package after the purge"
echo "package_test: passed"
