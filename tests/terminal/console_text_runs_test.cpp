// console_write draws printable text a run of cells at a time and scrolls by renumbering rows;
// the renderer hands text between sequences to it in runs. Checked here against the plain
// byte-at-a-time model (tests/harness/console_reference.h) and against feeding the same bytes
// one at a time and in pieces cut everywhere: cells, cursor, attribute and bells agree, for
// windows of many shapes, with scrolling on and off, from the window's first and last cell.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/console.h"
#include "tests/harness/console_reference.h"

namespace {

// The cursor is stored as console_get_cursor reports it, counted from 1 at the window's first
// cell, and the reference keeps its own in the same terms, so the two can be compared directly.
struct Snapshot {
    Cell cells[SCREEN_ROWS][SCREEN_COLUMNS];
    int column, row;
};

// A front end that keeps the screen as it stood at every bell.
class BellWatcher final : public ConsoleFrontEnd {
  public:
    void show(const ConsoleScreen &) override {}
    bool key_pending() override { return false; }
    int read_key() override { return -1; }
    int key_fd() override { return -1; }
    void beep() override {
        Snapshot snapshot;
        // The screen has to be copied while beep runs, because the bytes after the bell in the
        // same console_write call go on changing it.
        memcpy(snapshot.cells, console_screen().cells, sizeof snapshot.cells);
        console_get_cursor(&snapshot.column, &snapshot.row);
        at_bells.push_back(snapshot);
    }
    void suspend() override {}
    void resume() override {}
    std::vector<Snapshot> at_bells;
};

// The reference model with the same record of bells.
struct WatchedReference {
    ReferenceConsole model;
    std::vector<Snapshot> at_bells;
    void write(const std::string &bytes) {
        // Taking each byte as unsigned char keeps values from 0x80 up from turning negative. The
        // record is made after the model has handled the bell byte, so it holds everything drawn
        // up to that bell.
        for (unsigned char byte : bytes) {
            model.write_byte(byte);
            if (byte == 7) {
                Snapshot snapshot;
                memcpy(snapshot.cells, model.cells, sizeof snapshot.cells);
                snapshot.column = model.column;
                snapshot.row = model.row;
                at_bells.push_back(snapshot);
            }
        }
    }
};

struct Window {
    int left, top, right, bottom;
};

// Given as left, top, right, bottom. Among them are the full screen, the single column 80, the
// single row 5 and the single cell at column 1 of row 25. CutAnywhereDrawsTheSame picks entries 0,
// 2 and 4 by index, so a reordering changes what it covers.
const Window WINDOWS[] = {
    {1, 1, 80, 25}, {1, 1, 80, 23}, {11, 6, 30, 10}, {80, 1, 80, 25}, {1, 5, 80, 5},
    {2, 1, 80, 24}, {1, 25, 1, 25}, {1, 1, 79, 25},  {3, 2, 17, 20},  {5, 3, 64, 22},
};

// Every cell different from its neighbours, so that a row moved wrongly shows.
void paint_screen() {
    // The character steps by 1 along a row and by 7 down a column, modulo 90, so it stays between
    // '!' and 'z'; row 1, column 1 gives 33 + 8 = 41, which is ')'. The attribute differs from row
    // to row too, so each row can be told from the others by either half of its cells.
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        char text[SCREEN_COLUMNS];
        for (int column = 1; column <= SCREEN_COLUMNS; ++column)
            text[column - 1] = static_cast<char>('!' + (row * 7 + column) % 90);
        // The text has no terminator; its length goes along as SCREEN_COLUMNS.
        console_put_text(1, row, text, SCREEN_COLUMNS, static_cast<uint8_t>(0x10 + row));
    }
}

struct Start {
    Window window;
    bool scrolling;
    bool at_last_cell; // else at the window's first cell
};

// The console as each drawing starts: painted, window set, cursor placed, attribute 0x4E.
void prepare(BellWatcher &front_end, const Start &start) {
    // The order matters. Bells are cleared after initialising, so the record starts empty for this
    // drawing, and the cursor is placed after the window is set because its position counts from
    // the window's corner: in the window 11,6-30,10 the last cell is 20,5, not 30,10.
    console_set_front_end(&front_end);
    console_initialise(false);
    front_end.at_bells.clear();
    paint_screen();
    const Window &w = start.window;
    console_set_window(w.left, w.top, w.right, w.bottom);
    console_set_scrolling(start.scrolling);
    console_set_attribute(0x4E);
    if (start.at_last_cell)
        console_set_cursor(w.right - w.left + 1, w.bottom - w.top + 1);
    else
        console_set_cursor(1, 1);
}

// The first difference between the console and the model, or "" when there is none.
std::string difference(const ReferenceConsole &model) {
    // matches_console alone decides whether the two agree; the rest only words the report. When no
    // cell differs, the cursor line is returned whatever the mismatch was, so a mismatch never
    // yields the empty string that means agreement.
    if (model.matches_console()) return "";
    std::ostringstream out;
    const ConsoleScreen &screen = console_screen();
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLUMNS; ++c)
            if (screen.cells[r][c] != model.cells[r][c]) {
                // Positions are printed from 1 over the whole screen, not the window, and the int
                // casts print characters and attributes as numbers, so that control codes and
                // blanks stay readable.
                out << "cell column " << c + 1 << " row " << r + 1 << ": "
                    << int(screen.cells[r][c].character) << "/" << int(screen.cells[r][c].attribute)
                    << ", model " << int(model.cells[r][c].character) << "/"
                    << int(model.cells[r][c].attribute);
                return out.str();
            }
    const TextInfo info = console_get_text_info();
    out << "cursor " << int(info.cursor_column) << "," << int(info.cursor_row) << ", model "
        << model.column << "," << model.row;
    return out.str();
}

std::string bell_difference(const BellWatcher &front_end, const WatchedReference &reference) {
    // The counts are compared first: the loop below indexes both records by the reference's size,
    // which would run past the end of a shorter list of seen bells.
    if (front_end.at_bells.size() != reference.at_bells.size())
        return "bells " + std::to_string(front_end.at_bells.size()) + ", model " +
               std::to_string(reference.at_bells.size());
    for (size_t i = 0; i < reference.at_bells.size(); ++i) {
        const Snapshot &seen = front_end.at_bells[i], &expected = reference.at_bells[i];
        if (memcmp(seen.cells, expected.cells, sizeof seen.cells) != 0 ||
            seen.column != expected.column || seen.row != expected.row)
            return "screen at bell " + std::to_string(i + 1);
    }
    return "";
}

std::string repeated(const std::string &line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

// A control byte at every position of runs that are longer than one group of 16 cells.
std::string controls_in_every_lane() {
    // A run of 34 is two groups of 16 and 2 cells over. Five controls at 34 positions give 170
    // runs, 5780 bytes in all.
    std::string text;
    for (char control : {'\a', '\b', '\t', '\n', '\r'})
        for (int at = 0; at < 34; ++at) {
            std::string run(34, 'a');
            // The alphabet starts one letter later for each position, so neighbouring runs differ
            // and a cell drawn from the wrong offset shows. With at = 3 the run starts D, E, F,
            // then the control stands where G would be.
            for (int i = 0; i < 34; ++i)
                run[i] = static_cast<char>('A' + (at + i) % 26);
            run[at] = control;
            text += run;
        }
    return text;
}

// Two passes give 512 bytes and put byte 0 straight after byte 255; the second pass also starts
// from wherever the first one left the cursor.
std::string every_byte_value() {
    std::string text;
    for (int pass = 0; pass < 2; ++pass)
        for (int byte = 0; byte < 256; ++byte)
            text += static_cast<char>(byte);
    return text;
}

// Random bytes, one in five a control byte.
std::string random_bytes(size_t count, unsigned seed) {
    // The seed is fixed and the sequence of mt19937 is laid down by the standard, so a failure
    // comes back on the next run.
    std::mt19937 generator(seed);
    const char controls[] = {'\a', '\b', '\t', '\n', '\r'};
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const unsigned value = generator();
        // Separate bits of one value choose the kind of byte, the control and the plain byte. The
        // plain byte can be any of the 256 values, so some control bytes arrive by that way as
        // well.
        text += value % 5 == 0 ? controls[(value >> 8) % 5] : static_cast<char>(value >> 16);
    }
    return text;
}

// The name becomes part of the test's name, so it has to be unique in the list and made of
// letters, digits and underscores.
struct TextCase {
    const char *name;
    std::string bytes;
};

// GoogleTest prints a parameter with this operator; without it a failure would show the raw bytes
// of the struct.
std::ostream &operator<<(std::ostream &out, const TextCase &c) {
    return out << c.name;
}

// At 71 characters it fits in a row of 80 but wraps in the narrower windows, such as the one 60
// columns wide.
const std::string FOX = "The quick brown fox jumps over the lazy dog, again and again and again.";

std::vector<TextCase> text_cases() {
    // The lengths are chosen around the window's edges: 80 characters end exactly at the last
    // column of a full-width window and 81 put one more in the next row. The 100 line feeds of
    // more_scrolls_than_rows are four times the 25 rows, so the row numbering has to go round more
    // than once.
    return {
        {"lines_of_text", repeated(FOX + "\r\n", 40)},
        {"lines_of_the_full_width", repeated(std::string(80, 'W') + "\r\n", 30)},
        {"lines_one_past_the_width", repeated(std::string(81, 'V') + "\r\n", 30)},
        {"text_without_line_ends", repeated(FOX + " ", 30)},
        {"controls_in_every_lane", controls_in_every_lane()},
        {"every_byte_value", every_byte_value()},
        {"more_scrolls_than_rows", repeated("a\n", 70) + repeated("\n", 30) + "end"},
        {"tabs_up_to_the_edge", repeated("ab\t\t\t\t\t\t\t\t\t\t\tc\r\n", 12) + repeated("\t", 40)},
        {"backspace_and_overwrite", repeated("abcdefghijklmnopqrstuvwxyz\b\b\b\bXY\r>\n", 30)},
        {"bells_while_scrolling", repeated(FOX + "\a\r\n\a", 35)},
        {"random_bytes", random_bytes(4000, 14)},
        {"random_bytes_again", random_bytes(2500, 87)},
    };
}

class ConsoleTextRuns : public ::testing::TestWithParam<TextCase> {
  protected:
    // The console holds a pointer to front_end, a member of the fixture, so it is detached here
    // before the fixture is destroyed.
    void TearDown() override { console_set_front_end(nullptr); }
    BellWatcher front_end;
};

// Draws `bytes` cut at the given offsets (ascending, each inside the text) and compares with
// the model.
void expect_drawn_like_the_model(BellWatcher &front_end, const Start &start,
                                 const std::string &bytes, const std::vector<size_t> &cuts,
                                 const char *how) {
    prepare(front_end, start);
    // The model takes its starting state from the console, so this has to come after prepare and
    // before the first console_write.
    WatchedReference reference{ReferenceConsole::of_console(start.scrolling), {}};
    reference.write(bytes);
    size_t from = 0;
    // There is one piece more than there are cuts, the last running to the end of the text: a cut
    // at 5 in 12 bytes gives 0-5 and 5-12, and no cuts give the whole text in one call.
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const size_t to = i < cuts.size() ? cuts[i] : bytes.size();
        console_write(bytes.data() + from, to - from);
        from = to;
    }
    EXPECT_EQ(difference(reference.model), "") << how;
    // The final screen can be right even if a bell rang before the text ahead of it was drawn;
    // only the record of bells shows that.
    EXPECT_EQ(bell_difference(front_end, reference), "") << how;
}

TEST_P(ConsoleTextRuns, DrawLikeTheByteAtATimeModel) {
    const std::string &bytes = GetParam().bytes;
    // One generator serves all 40 starts (10 windows, scrolling on or off, first or last cell), so
    // the random pieces differ from start to start yet repeat from run to run.
    std::mt19937 generator(5);
    for (const Window &window : WINDOWS)
        for (bool scrolling : {true, false})
            for (bool at_last_cell : {false, true}) {
                const Start start{window, scrolling, at_last_cell};
                SCOPED_TRACE(testing::Message()
                             << "window " << window.left << "," << window.top << "-" << window.right
                             << "," << window.bottom
                             << (scrolling ? " scrolling" : " not scrolling")
                             << (at_last_cell ? " from the last cell" : " from the first cell"));
                expect_drawn_like_the_model(front_end, start, bytes, {}, "whole");

                std::vector<size_t> every_byte;
                // Cuts begin at 1, so the first piece is not empty; n - 1 cuts make n pieces of
                // one byte.
                for (size_t at = 1; at < bytes.size(); ++at)
                    every_byte.push_back(at);
                expect_drawn_like_the_model(front_end, start, bytes, every_byte, "byte by byte");

                std::vector<size_t> pieces;
                // Pieces are 1 to 100 bytes long, so some stay inside a group of 16 cells and
                // others span several groups or a whole row.
                for (size_t at = 1 + generator() % 100; at < bytes.size();
                     at += 1 + generator() % 100)
                    pieces.push_back(at);
                expect_drawn_like_the_model(front_end, start, bytes, pieces, "random pieces");
            }
}

// Two pieces, cut at every position: a run, a wrap or a scroll split between two calls.
TEST_P(ConsoleTextRuns, CutAnywhereDrawsTheSame) {
    // The text is drawn anew for every cut in each of six setups, so it is limited to 400 bytes,
    // at most 399 cuts. A shorter text is used whole: more_scrolls_than_rows has 173 bytes and 172
    // cuts.
    const std::string bytes = GetParam().bytes.substr(0, 400);
    for (const Window &window : {WINDOWS[0], WINDOWS[2], WINDOWS[4]})
        for (bool scrolling : {true, false}) {
            // Starting at the last cell makes the first printable byte wrap at once, so the
            // earliest cuts already fall around a wrap or scroll.
            const Start start{window, scrolling, true};
            SCOPED_TRACE(testing::Message() << "window " << window.left << "," << window.top
                                            << (scrolling ? " scrolling" : " not scrolling"));
            for (size_t cut = 1; cut < bytes.size(); ++cut)
                expect_drawn_like_the_model(front_end, start, bytes, {cut},
                                            ("cut at " + std::to_string(cut)).c_str());
        }
}

INSTANTIATE_TEST_SUITE_P(Texts, ConsoleTextRuns, ::testing::ValuesIn(text_cases()),
                         [](const testing::TestParamInfo<TextCase> &info) {
                             return std::string(info.param.name);
                         });

// The last cell of a full-width window: the run wraps there, and the next byte starts the
// next row (or, on the last row, the row after the scroll).
TEST(ConsoleTextRunsAtTheEdge, WrapAtTheLastColumnThenScroll) {
    // Neither the window nor scrolling is set here: the test relies on console_initialise leaving
    // the full screen as the window, with scrolling on.
    console_initialise(true);
    console_set_attribute(0x1F);
    console_set_cursor(1, 25);
    const std::string line = std::string(79, 'L') + "Z";
    console_write(line.data(), line.size());
    int column, row;
    console_get_cursor(&column, &row);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 25);
    const ConsoleScreen &screen = console_screen();
    // The 80th character scrolled the screen as it wrapped, so the line written on row 25 is now
    // on row 24, index 23.
    EXPECT_EQ(screen.cells[23][79], (Cell{'Z', 0x1F}));
    EXPECT_EQ(screen.cells[23][0], (Cell{'L', 0x1F}));
    EXPECT_EQ(screen.cells[24][0], (Cell{' ', 0x1F})); // the blank row of the scroll
    console_write("N", 1);
    EXPECT_EQ(console_screen().cells[24][0], (Cell{'N', 0x1F}));
}

// The renderer hands text between sequences to console_write in runs: rendering a text whole
// draws what rendering it a byte at a time draws, sequences and insert mode included.
struct RendererRunCase {
    const char *name;
    std::string bytes;
};

class RendererTextRuns : public ::testing::TestWithParam<RendererRunCase> {};

// The callback given to console_emulate is a plain function and can't carry state, so the
// attributes it receives are collected here; render_in_pieces empties the list before each
// rendering.
std::vector<uint8_t> applied;
void record_attribute(uint8_t attribute) {
    applied.push_back(attribute);
}

// Everything is held by value, because the next rendering overwrites the one console that all
// renderings share.
struct Rendered {
    ConsoleScreen screen;
    TextInfo info;
    std::vector<uint8_t> applied;
};

Rendered render_in_pieces(const std::string &bytes, const std::vector<size_t> &cuts) {
    // Console and emulator keep their state between calls, so each rendering first brings both,
    // the log and the painted screen to the same starting point; otherwise one rendering would
    // depend on the one before.
    console_initialise(true);
    console_emulate_reset();
    applied.clear();
    paint_screen();
    size_t from = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const size_t to = i < cuts.size() ? cuts[i] : bytes.size();
        console_emulate(bytes.data() + from, to - from, record_attribute);
        from = to;
    }
    return Rendered{console_screen(), console_get_text_info(), applied};
}

void expect_same(const Rendered &got, const Rendered &expected, const std::string &how) {
    EXPECT_TRUE(got.screen == expected.screen) << how;
    EXPECT_EQ(got.info.attribute, expected.info.attribute) << how;
    EXPECT_EQ(got.info.cursor_column, expected.info.cursor_column) << how;
    EXPECT_EQ(got.info.cursor_row, expected.info.cursor_row) << how;
    // This compares the order and number of the attribute calls as well as their values, so a
    // colour reported twice or skipped fails even when the screen comes out equal.
    EXPECT_EQ(got.applied, expected.applied) << how;
}

TEST_P(RendererTextRuns, WholeAndCutAnywhereDrawAsByteByByte) {
    const std::string &bytes = GetParam().bytes;
    std::vector<size_t> every_byte;
    for (size_t at = 1; at < bytes.size(); ++at)
        every_byte.push_back(at);
    // The expected result is the byte-by-byte rendering, not ReferenceConsole, so this test shows
    // that cutting makes no difference.
    const Rendered one_by_one = render_in_pieces(bytes, every_byte);
    expect_same(render_in_pieces(bytes, {}), one_by_one, "whole");
    // Cuts fall inside sequences too: in "\x1b[1;33m" a cut at 1 leaves the escape byte alone at
    // the end of the first call, and the second call has to take up from there.
    for (size_t cut = 1; cut < bytes.size(); ++cut)
        expect_same(render_in_pieces(bytes, {cut}), one_by_one, "cut at " + std::to_string(cut));
}

// A hex escape in C++ takes in every hex digit that follows it, so literals are split where text
// starts with one: "\x1b" "c" is two characters, while "\x1bc" would be read as a single escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, RendererTextRuns,
    ::testing::Values(
        RendererRunCase{"text_between_colour_sequences",
                        "\x1b[1;33mYellow text\x1b[0m plain\r\n\x1b[44mon blue\x1b[m" +
                            repeated(FOX + "\r\n", 30)},
        RendererRunCase{"text_between_avatar_codes", "\x16\x01\x1e"
                                                     "attribute\x16\x08\x05\x0a"
                                                     "at 10,5\x16\x07" +
                                                         FOX +
                                                         "\x0c"
                                                         "after clear" +
                                                         repeated("\x16\x03up", 5)},
        RendererRunCase{"insert_mode_then_text", "0123456789\r\x16\x09"
                                                 "ABC\x16\x06"
                                                 "DE" +
                                                     FOX +
                                                     "\x16\x09"
                                                     "F\x16\x05"
                                                     "G"},
        RendererRunCase{"repeats_in_and_out_of_insert_mode",
                        "xyz\r\x19-\x30\r\n\x16\x19\x03<a>\x05\r\n\x19\n\x03"
                        "after\r"
                        "\x16\x09\x19#\x04\x16\x19\x02()\x03"},
        RendererRunCase{"controls_and_sequence_starts_in_text",
                        "ab\x1b"
                        "c\x1b[2Jde\x1b[5;20Hfg\a\b\t\x1b[Kh" +
                            FOX + "\x1b[s\n\n\x1b[u!"},
        RendererRunCase{"scrolling_text_with_colours", repeated("\x1b[3"
                                                                "1m" +
                                                                    FOX + "\x1b[0m\r\n",
                                                                30)}),
    [](const testing::TestParamInfo<RendererRunCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
