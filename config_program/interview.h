// The configuration program's interview: asks the sysop the fixed series of
// questions on the console and writes the door's configuration file for one
// node ("jxv" + node + ".cfg" in the current directory) as it goes.
//
// No defaults: answers are written as typed, cut to MAX_ANSWER characters.
// An answer that the door reads as a number is asked again until it is one
// (or blank). The interview only talks to the console and the
// file; it does not know how the console reaches the terminal.
#pragma once

#include "ansi_console.h"

#include <cstddef>

namespace jxcfg {

// Longest answer kept; the rest of a longer line is dropped.
constexpr std::size_t MAX_ANSWER = 49;

// Exit codes of the program.
constexpr int EXIT_DONE = 0;            // interview completed, file written
constexpr int EXIT_INPUT_ENDED = 1;     // input ended before the last answer
constexpr int EXIT_FILE_FAILED = 2;     // the file could not be created or written
constexpr int EXIT_NOT_OVERWRITTEN = 4; // the sysop kept the existing file

// Runs the whole interview and returns the program's exit code.
int run_interview(Console &console);

} // namespace jxcfg
