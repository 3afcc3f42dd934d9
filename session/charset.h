// The caller's character set: CP437 bytes as they are, or UTF-8 (terminal/utf8), chosen at
// start-up from the setting (-CP437, -UTF8, the configuration's "Charset"). With Auto the door
// asks the terminal, as BBS software does: it sends a carriage return, one character in UTF-8
// (two bytes) and a cursor-position request. A UTF-8 terminal shows one glyph and reports
// column 2; a CP437 terminal, or a BBS that already turns the door's CP437 into UTF-8, shows two
// and reports column 3. No answer within a second means CP437. The line is erased afterwards,
// so the probe leaves nothing on the screen. Only a caller with ANSI is asked.
#pragma once

constexpr int CHARSET_PROBE_LIMIT_MS = 1000;

// Sets the link's and the session's choice; in a remote session only. A caller with neither
// ANSI nor AVATAR gets 7-bit text whatever the setting (the link's seven_bit).
void choose_caller_charset();
