// PC text colours as the configuration program uses them: the numbers 0-15
// of a PC text screen, with BLINK added for flashing text. The background is
// always black. This header only names the numbers; console.cpp turns them
// into terminal codes.
#pragma once

namespace jxcfg {

enum PcColour : int {
    BLACK = 0,
    BLUE = 1,
    GREEN = 2,
    CYAN = 3,
    RED = 4,
    MAGENTA = 5,
    BROWN = 6,
    LIGHT_GREY = 7,
    DARK_GREY = 8,
    LIGHT_BLUE = 9,
    LIGHT_GREEN = 10,
    LIGHT_CYAN = 11,
    LIGHT_RED = 12,
    LIGHT_MAGENTA = 13,
    YELLOW = 14,
    WHITE = 15,
    BLINK = 128,
};

} // namespace jxcfg
