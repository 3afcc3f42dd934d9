// The text-line reader and the field rules the drop-file formats share.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/drop_files/formats.h"
#include "session/text_line_reader.h"
#include "tests/session/drop_files/test_support.h"

using drop_test::bytes_of;

namespace {

struct SplitCase {
    const char *name;
    std::string input;
    std::vector<std::pair<std::string, std::string>> lines; // text, end
    bool crlf;
};

std::vector<std::pair<std::string, std::string>> split(const std::string &input, bool &crlf) {
    TextLineReader reader(bytes_of(input), input.size());
    std::vector<std::pair<std::string, std::string>> lines;
    TextLine line;
    while (reader.next(line))
        lines.emplace_back(std::string(line.text), std::string(line.end));
    crlf = reader.crlf();
    return lines;
}

TEST(TextLineReader, SplitsLinesAndRemembersTheStyle) {
    const SplitCase cases[] = {
        {"lf", "one\ntwo\n", {{"one", "\n"}, {"two", "\n"}}, false},
        {"crlf", "one\r\ntwo\r\n", {{"one", "\r\n"}, {"two", "\r\n"}}, true},
        {"last line without end", "one\ntwo", {{"one", "\n"}, {"two", ""}}, false},
        {"trailing ctrl-z", "one\r\ntwo\r\n\x1a", {{"one", "\r\n"}, {"two", "\r\n"}}, true},
        {"ctrl-z after unended line", "one\ntwo\x1a\x1a", {{"one", "\n"}, {"two", ""}}, false},
        {"ctrl-z inside a line stays",
         "a\x1a"
         "b\n",
         {{"a\x1a"
           "b",
           "\n"}},
         false},
        {"empty lines", "\n\r\n", {{"", "\n"}, {"", "\r\n"}}, false},
        {"style from the first end", "a\nb\r\n", {{"a", "\n"}, {"b", "\r\n"}}, false},
        {"lone cr inside a line", "a\rb\n", {{"a\rb", "\n"}}, false},
        {"nothing", "", {}, false},
        {"only ctrl-z", "\x1a", {}, false},
    };
    for (const SplitCase &c : cases) {
        bool crlf = false;
        EXPECT_EQ(split(c.input, crlf), c.lines) << c.name;
        EXPECT_EQ(crlf, c.crlf) << c.name;
    }
}

TEST(TextLineReader, AVeryLongLineIsOneLine) {
    std::string input = std::string(1000, 'x') + "\nnext\n";
    bool crlf = false;
    auto lines = split(input, crlf);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first.size(), 1000u);
    EXPECT_EQ(lines[1].first, "next");
}

TEST(DropFileFields, LeadingNumber) {
    const std::pair<const char *, int64_t> cases[] = {
        {"38400", 38400}, {"38400 BAUD,N,8,1", 38400},
        {"  12", 12},     {"\t7x", 7},
        {"-5", -5},       {"+9", 9},
        {"KB", 0},        {"", 0},
        {"x12", 0},       {"- 3", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(leading_number(c.first), c.second) << c.first;
    // Far too many digits saturate instead of overflowing into a small or negative number.
    EXPECT_GT(leading_number("99999999999999999999999999"), 0xFFFFFFFFLL);
    EXPECT_LT(leading_number("-99999999999999999999999999"), -0xFFFFFFFFLL);
}

TEST(DropFileFields, PortFromItsDigit) {
    // '1' is the first port, '0' none; a character that is no digit counts as the first port,
    // so that the port written back is one digit again.
    const std::pair<char, int16_t> cases[] = {
        {'1', 0}, {'2', 1}, {'9', 8}, {'0', -1}, {'\0', 0}, {'x', 0}, {'-', 0}, {'\xff', 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(port_from_digit(c.first), c.second) << static_cast<int>(c.first);
}

TEST(DropFileFields, ClampsToTheFieldRange) {
    EXPECT_EQ(clamp_u16(70000), 65535);
    EXPECT_EQ(clamp_u16(-1), 0);
    EXPECT_EQ(clamp_i16(40000), 32767);
    EXPECT_EQ(clamp_i16(-40000), -32768);
    EXPECT_EQ(clamp_u32(-1), 0u);
    EXPECT_EQ(clamp_u32(5000000000LL), 0xFFFFFFFFu);
    EXPECT_EQ(clamp_u8(300), 255);
}

TEST(DropFileFields, TextsAreCutToTheFieldAndAtNul) {
    char field[6];
    put_text(field, sizeof field, "abcdefghij", 8); // 8 asked, field holds 5
    EXPECT_STREQ(field, "abcde");
    put_text(field, sizeof field, "abcdef", 3);
    EXPECT_STREQ(field, "abc");
    put_text(field, sizeof field, std::string_view("ab\0cd", 5), 5);
    EXPECT_STREQ(field, "ab");
    char name[36];
    put_name(name, sizeof name, "JOHN o'BRIEN-SMITH", 35);
    EXPECT_STREQ(name, "John O'brien-Smith");
    put_name(name, sizeof name, "VERYLONGNAMEPARTS", 4);
    EXPECT_STREQ(name, "Very");
}

TEST(DropFileFields, KeptLinesHoldAtMost79Characters) {
    std::string exact(79, 'a');
    TextLine line{exact, "\r\n"};
    EXPECT_EQ(saved_line(line, "\r\n"), exact + "\r\n");
    std::string longer(80, 'b');
    line = TextLine{longer, "\n"};
    EXPECT_EQ(saved_line(line, "\n"), std::string(79, 'b') + "\n");
    line = TextLine{longer, "\r\n"};
    EXPECT_EQ(saved_line(line, "\r\n"), std::string(79, 'b') + "\r\n");
    line = TextLine{longer, "\n"}; // the line's own end, whatever the file's style
    EXPECT_EQ(saved_line(line, "\r\n"), std::string(79, 'b') + "\n");
    // A cut last line without a line end gets one in the file's style: the cut is where the
    // line ends.
    line = TextLine{longer, ""};
    EXPECT_EQ(saved_line(line, "\r\n"), std::string(79, 'b') + "\r\n");
    line = TextLine{"short", ""}; // not cut: as read
    EXPECT_EQ(saved_line(line, "\r\n"), "short");
}

TEST(DropFileFields, ACutLastLineOfCtrlZSurvivesTheWriteBack) {
    // Line 30 of a CHAIN.TXT, the last, without a line end: 100 Ctrl-Z and a digit. Cut to 79
    // Ctrl-Z, it must still end as a line, or the file written back ends in Ctrl-Z, which the
    // reader drops, and has 29 lines.
    std::vector<std::string> lines(29, "0");
    std::string bytes;
    for (const std::string &l : lines)
        bytes += l + "\r\n";
    bytes += std::string(100, '\x1a') + "1";
    auto dc = drop_test::fresh_record();
    DropFileState state;
    ASSERT_TRUE(read_chain_txt(bytes_of(bytes), bytes.size(), *dc, state));
    std::string written = write_chain_txt(*dc, state);
    EXPECT_EQ(written.substr(written.size() - 81), std::string(79, '\x1a') + "\r\n");
    DropFileState again;
    EXPECT_TRUE(read_chain_txt(bytes_of(written), written.size(), *dc, again));
}

TEST(DropFileFields, CountedStrings) {
    uint8_t field[6] = {3, 'a', 'b', 'c', 'x', 'y'};
    char text[16];
    counted_to_text(field, 5, text, sizeof text);
    EXPECT_STREQ(text, "abc");
    field[0] = 6; // above the field's maximum
    counted_to_text(field, 5, text, sizeof text);
    EXPECT_STREQ(text, "");
    field[0] = 5;
    counted_to_text(field, 5, text, 4); // the session field is smaller
    EXPECT_STREQ(text, "abc");

    uint8_t out[6] = {0, '1', '2', '3', '4', '5'};
    text_to_counted(out, 5, "ab");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 6), std::string("\x02"
                                                                         "ab345",
                                                                         6));
    text_to_counted(out, 5, "abcdefgh");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 6), std::string("\x05"
                                                                         "abcde",
                                                                         6));
}

TEST(DropFileFields, WriterKeepsTheStyleAndKeptLinesAsRead) {
    DropLineWriter out("\r\n");
    out.number(-1);
    out.saved("kept\n"); // as read, LF and all
    out.saved("");       // missing: an empty line
    out.line("end");
    EXPECT_EQ(out.text(), "-1\r\nkept\n\r\nend\r\n");

    DropLineWriter last("\n");
    last.line("a");
    last.saved("unended");
    EXPECT_EQ(last.text(), "a\nunended");
    last.line("b"); // a line after an unended kept line starts on a line of its own
    EXPECT_EQ(last.text(), "a\nunended\nb\n");

    // A kept line that ended the file with a lone CR ends with that CR and a LF, not two CRs.
    for (const char *end : {"\n", "\r\n"}) {
        DropLineWriter cr(end);
        cr.saved("x\r");
        cr.line("y");
        EXPECT_EQ(cr.text(), std::string("x\r\ny") + end) << (end[0] == '\r' ? "CR LF" : "LF");
    }
}

} // namespace
