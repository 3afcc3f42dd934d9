// The texts of the data files as JxVRes publishes them: CP437 into Unicode or 7-bit stand-ins,
// control bytes left out, and the escapes of HTML, JSON and CSV, as tables of cases.
#include <gtest/gtest.h>

#include <string>

#include "results_program/published_text.h"

namespace {

TEST(PublishedText, Cp437IntoUtf8AndAscii) {
    const struct {
        std::string cp437, utf8, ascii;
    } cases[] = {
        {"plain", "plain", "plain"},
        {"caf\x82", "caf\xC3\xA9", "cafe"}, // e acute
        {"\x9c"
         "5",
         "\xC2\xA3"
         "5",
         "?5"},                                                          // pound sign
        {"\xC4\xDC\xDB", "\xE2\x94\x80\xE2\x96\x84\xE2\x96\x88", "-##"}, // line, half block
        {"a\x1b[2Jb", "a[2Jb", "a[2Jb"},   // ESC left out, the rest is plain text
        {"\x07\x7f\r\n\t\x01x", "x", "x"}, // every control byte left out
        {"\xff", " ", " "},                // the no-break blank, shown as a blank
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cp437_as_utf8(c.cp437), c.utf8);
        EXPECT_EQ(cp437_as_ascii(c.cp437), c.ascii);
    }
}

TEST(PublishedText, EscapesForHtmlJsonAndCsv) {
    const struct {
        std::string text, html, json, csv;
    } cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
         "\"<script>alert(1)</script>\"", "\"<script>alert(1)</script>\""},
        {"<img src=x onerror='a()'>", "&lt;img src=x onerror=&#39;a()&#39;&gt;",
         "\"<img src=x onerror='a()'>\"", "\"<img src=x onerror='a()'>\""},
        {"Tom & \"Jerry\"", "Tom &amp; &quot;Jerry&quot;", "\"Tom & \\\"Jerry\\\"\"",
         "\"Tom & \"\"Jerry\"\"\""},
        {"a,b\\c", "a,b\\c", "\"a,b\\\\c\"", "\"a,b\\c\""},
        {"line\nbreak\x01", "line\nbreak\x01", "\"line\\u000abreak\\u0001\"",
         "\"line\nbreak\x01\""},
        {"caf\xC3\xA9", "caf\xC3\xA9", "\"caf\xC3\xA9\"", "\"caf\xC3\xA9\""},
        {"", "", "\"\"", "\"\""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(html_escaped(c.text), c.html) << c.text;
        EXPECT_EQ(json_string(c.text), c.json) << c.text;
        EXPECT_EQ(csv_field(c.text), c.csv) << c.text;
    }
}

} // namespace
