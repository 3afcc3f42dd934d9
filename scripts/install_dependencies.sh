#!/bin/sh
# Installs what the build and the tests need from Debian's packages, when it is missing.
#   scripts/install_dependencies.sh           everything the tests use too
#   scripts/install_dependencies.sh --build   only what building the programs needs
set -e
install_needed() {
    if [ -n "$need" ]; then
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y $need
    fi
}
need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v make >/dev/null 2>&1 || need="$need make"
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
[ -f /usr/include/ncursesw/curses.h ] || need="$need libncurses-dev"
if [ "$1" = "--build" ]; then
    install_needed
    exit 0
fi
# The source check (scripts/check_sources.sh) compares every source with clang-format's output.
command -v clang-format >/dev/null 2>&1 || need="$need clang-format"
# The whole-program tests drive the door on a real terminal inside tmux.
command -v tmux >/dev/null 2>&1 || need="$need tmux"
# Whole-program tests step the door's wall clock with libfaketime (the faketime package brings
# the preload library).
command -v faketime >/dev/null 2>&1 || need="$need faketime"
# The package check (scripts/build_package.sh): CPack's DEB generator finds the programs with
# file(1) and their library dependencies with dpkg-shlibdeps; the manual pages are checked
# with man.
command -v file >/dev/null 2>&1 || need="$need file"
command -v dpkg-shlibdeps >/dev/null 2>&1 || need="$need dpkg-dev"
command -v man >/dev/null 2>&1 || need="$need man-db"
# The package check runs Debian's lintian on the package and fails on any error it reports.
command -v lintian >/dev/null 2>&1 || need="$need lintian"
# The results page's test opens it in Debian's Chromium, driven from node by playwright-core.
command -v chromium >/dev/null 2>&1 || need="$need chromium"
command -v node >/dev/null 2>&1 || need="$need nodejs"
command -v npm >/dev/null 2>&1 || need="$need npm"
install_needed
# playwright-core as package.json names it (a version that runs on Debian's own Node.js), and
# again when the one installed is another version.
browser_test="$(cd "$(dirname "$0")/.." && pwd)/tests/results_program/browser"
wanted=$(sed -n 's/.*"playwright-core": "\(.*\)".*/\1/p' "$browser_test/package.json")
installed=$(sed -n 's/^  "version": "\(.*\)",$/\1/p' \
    "$browser_test/node_modules/playwright-core/package.json" 2>/dev/null || true)
if [ "$installed" != "$wanted" ]; then
    (cd "$browser_test" && npm ci --no-audit --no-fund)
fi
