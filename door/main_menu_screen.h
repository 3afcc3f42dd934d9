// The main menu as one fixed ANSI text (ECMA-48 sequences and CP437 characters).
#pragma once

extern const char main_menu_screen[];
