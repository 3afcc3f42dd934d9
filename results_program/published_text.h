// Texts of the data files as JxVRes publishes them. The stored texts are code page 437 bytes
// that callers typed or another program wrote; whatever they hold, the control bytes
// 0x00-0x1F and 0x7F are left out first (as the door leaves them out on every screen), so none
// reaches a bulletin, a page or a feed raw. Then each text is turned into the form one output
// needs: UTF-8 for the Unicode formats, escaped for HTML, JSON or CSV. Pure: no I/O.
#pragma once

#include <string>
#include <string_view>

// The CP437 text as UTF-8, each byte the Unicode form of its glyph.
std::string cp437_as_utf8(std::string_view cp437);
// The CP437 text in 7-bit ASCII, each byte above 127 its stand-in (one for one).
std::string cp437_as_ascii(std::string_view cp437);

// UTF-8 text escaped for HTML text and for attribute values in double or single quotes.
std::string html_escaped(std::string_view utf8);
// UTF-8 text as a JSON string, quotes included.
std::string json_string(std::string_view utf8);
// UTF-8 text as one quoted CSV field (RFC 4180: inner quotes doubled).
std::string csv_field(std::string_view utf8);
