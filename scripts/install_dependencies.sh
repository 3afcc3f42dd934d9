#!/bin/sh
# Installs what the build needs from Debian's packages, when it is missing.
set -e
need=""
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v make >/dev/null 2>&1 || need="$need make"
[ -f /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
[ -f /usr/include/ncursesw/curses.h ] || need="$need libncurses-dev"
# The whole-program tests drive the door on a real terminal inside tmux.
command -v tmux >/dev/null 2>&1 || need="$need tmux"
if [ -n "$need" ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y $need
fi
