#!/bin/sh
# Builds the Debian package (jxvote_<version>_<arch>.deb) with CPack and checks what it holds:
# every program, every manual page of man/ (rendering without warnings), the README, the
# sample configuration with JxVRes's service unit, the copyright file and the changelog, and
# run-time dependencies found by dpkg-shlibdeps; then, where lintian is installed, that lintian
# reports no error.
#
#   scripts/build_package.sh              release build in build-package/, then the package
#   scripts/build_package.sh DIR          the package from an existing build directory (CI
#                                         reuses build/ so that nothing is compiled twice)
#   scripts/build_package.sh --install    as the first form, then installs the package with
#                                         dpkg -i, runs both programs' checks from /usr/bin
#                                         and removes it again with dpkg -r (as root; never
#                                         part of the test run)
#
# Prints the package's path last. The exit status is non-zero when a check fails.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
install_check=0
build="$top/build-package"
case "${1:-}" in
--install) install_check=1 ;;
"") ;;
*) build=$(cd "$1" && pwd) ;;
esac

"$top/scripts/install_dependencies.sh"
if [ "$build" = "$top/build-package" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DJX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" \
    --target JXVoTe JxVcFg JxVMon JxVRes man_pages package_docs >/dev/null
rm -f "$build"/jxvote_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || {
    cat "$build/cpack.log" >&2
    exit 1
}
package=$(ls "$build"/jxvote_*.deb)
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$package" "$unpacked"

failed=0
fail() {
    echo "package check: $*" >&2
    failed=1
}

contents=$(dpkg-deb -c "$package" | awk '{print $6}')
has() {
    printf '%s\n' "$contents" | grep -qx "$1" || fail "missing $1"
}
has ./usr/bin/JXVoTe
has ./usr/bin/JxVcFg
has ./usr/bin/JxVMon
has ./usr/bin/JxVRes
for page in "$top"/man/*.1; do
    has "./usr/share/man/man1/$(basename "$page").gz"
    warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
done
has ./usr/share/doc/jxvote/JXV30.CFG
has ./usr/share/doc/jxvote/README.md
has ./usr/share/doc/jxvote/copyright
has ./usr/share/doc/jxvote/changelog.gz
has ./usr/share/doc/jxvote/jxvres-web.service

[ "$(dpkg-deb -f "$package" Package)" = jxvote ] || fail "package name"
depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libstdc++6 libncursesw6; do
    printf '%s\n' "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done
for program in JXVoTe JxVcFg JxVMon JxVRes; do
    file "$unpacked/usr/bin/$program" | grep -q ", stripped" || fail "$program is not stripped"
    [ -x "$unpacked/usr/bin/$program" ] || fail "$program is not executable"
done
# The sample configuration is the one in the tree, as a sysop would copy it.
cmp -s "$unpacked/usr/share/doc/jxvote/JXV30.CFG" "$top/sample/JXV30.CFG" ||
    fail "the sample configuration differs from sample/JXV30.CFG"

# Debian's own package checks: every error fails (warnings and notes are shown, and pass).
if command -v lintian >/dev/null 2>&1; then
    lintian_passed=1
    lintian_output=$(lintian --fail-on error "$package" 2>&1) || lintian_passed=0
    # As root, lintian says first that it would rather not run as root.
    lintian_output=$(printf '%s\n' "$lintian_output" | grep -v '^running with root privileges' ||
        true)
    if [ "$lintian_passed" = 1 ]; then
        [ -z "$lintian_output" ] || printf '%s\n' "$lintian_output" >&2
    else
        fail "lintian reports errors:
$lintian_output"
    fi
else
    echo "package check: lintian is not installed; its checks were not run" >&2
fi

if [ "$install_check" = 1 ] && [ "$failed" = 0 ]; then
    dpkg -i "$package" >/dev/null
    help=$(/usr/bin/JXVoTe x -? || true)
    printf '%s\n' "$help" | grep -q "AVALIABLE COMMAND LINE OPTIONS" || fail "installed JXVoTe -?"
    man -w JXVoTe >/dev/null 2>&1 || fail "man JXVoTe does not find the installed page"
    man -w JxVcFg >/dev/null 2>&1 || fail "man JxVcFg does not find the installed page"
    man -w JxVMon >/dev/null 2>&1 || fail "man JxVMon does not find the installed page"
    man -w JxVRes >/dev/null 2>&1 || fail "man JxVRes does not find the installed page"
    /usr/bin/JxVRes --version | grep -q "JaXL VoTe" || fail "installed JxVRes --version"
    dpkg -r jxvote >/dev/null
    [ ! -e /usr/bin/JXVoTe ] && [ ! -e /usr/share/man/man1/JXVoTe.1.gz ] ||
        fail "files left after dpkg -r"
fi

[ "$failed" = 0 ] || exit 1
echo "Depends: $depends"
echo "$package"
