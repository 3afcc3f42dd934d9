// The main menu as one fixed ANSI text (ECMA-48 sequences and CP437 characters).
#pragma once

extern const char main_menu_screen[];
// The same five options and keys in the same order, as plain 7-bit text for callers without
// ANSI; it ends at the prompt.
extern const char main_menu_text[];
