// The local field editor: events fed straight into the input queue, the text and the cells
// of the field checked afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "terminal/console.h"
#include "terminal/input_queue.h"

namespace {

// The edit's key source: the events the test fed, then no more.
InputQueue *fed_queue = nullptr;
bool next_fed_event(InputEvent *event) {
    return input_queue_take(fed_queue, event) == QueueResult::ok;
}

struct EditCase {
    const char *name;
    std::string prefilled;
    int maximum;
    std::vector<uint8_t> events; // characters of the events, in order; must end the edit
    std::string expect;
};

// GoogleTest prints a failing parameter through this operator, so the report shows the case's name
// instead of the raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const EditCase &c) {
    return out << c.name;
}

class EditField : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(input_queue_create(128, &queue), QueueResult::ok);
        fed_queue = queue;
        console_initialise(false);
        console_set_attribute(0x19);
    }
    void TearDown() override {
        fed_queue = nullptr;
        input_queue_destroy(queue);
    }
    void feed(const std::vector<uint8_t> &characters) {
        for (uint8_t character : characters)
            ASSERT_EQ(input_queue_add(queue, InputEvent{0, 0, 0, character}), QueueResult::ok);
    }
    std::string field_text(int column, int row, int width) {
        std::string text;
        for (int i = 0; i < width; ++i)
            text += static_cast<char>(console_screen().cells[row - 1][column - 1 + i].character);
        return text;
    }
    InputQueue *queue = nullptr;
};

// WithParamInterface adds the parameter to the plain fixture, which the TEST_F tests below share
// without one.
class EditFieldCases : public EditField, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditFieldCases, EditsTheText) {
    const EditCase &c = GetParam();
    char text[64] = {};
    strcpy(text, c.prefilled.c_str());
    feed(c.events);
    console_edit_field(23, 14, text, c.maximum, next_fed_event);
    EXPECT_EQ(std::string(text), c.expect);
    std::string expect_cells = c.expect + std::string(c.maximum - c.expect.size(), '\xb1');
    EXPECT_EQ(field_text(23, 14, c.maximum), expect_cells);
    EXPECT_FALSE(input_queue_pending(queue)); // nothing read past the Enter
}

// Typing replaces the prefilled text only as the very first key. A backspace or an extended key
// before it ends that state: "ab" with 0, 'H', 'c' becomes "abc", not "c".
INSTANTIATE_TEST_SUITE_P(
    Keys, EditFieldCases,
    ::testing::Values(
        EditCase{"enter_keeps_prefilled", "Sysop", 35, {13}, "Sysop"},
        EditCase{"first_printable_key_replaces", "Sysop", 35, {'J', 'o', 13}, "Jo"},
        EditCase{"backspace_first_keeps_and_deletes_last", "Sysop", 35, {8, 13}, "Syso"},
        EditCase{"backspace_then_typing_appends", "Sysop", 35, {8, 'X', 13}, "SysoX"},
        EditCase{"line_feed_ends", "", 35, {'a', 10}, "a"},
        EditCase{"stops_at_maximum", "", 3, {'a', 'b', 'c', 'd', 13}, "abc"},
        EditCase{"backspace_on_empty_does_nothing", "", 5, {8, 8, 'z', 13}, "z"},
        EditCase{"control_characters_ignored", "", 5, {'a', 1, 27, 'b', 13}, "ab"},
        EditCase{"high_bytes_are_characters", "", 5, {0x84, 0xFF, 13}, "\x84\xff"},
        // An extended key is a 0 followed by its scan code; the scan code (here 'H' for Up)
        // is not typed into the field.
        EditCase{"extended_key_and_its_code_ignored", "ab", 5, {0, 'H', 'c', 13}, "abc"},
        EditCase{"extended_code_13_does_not_end", "", 5, {0, 13, 'q', 13}, "q"},
        EditCase{"prefilled_longer_than_field_is_cut", "abcdefgh", 4, {13}, "abcd"}));

TEST_F(EditField, DrawsTheFieldAndPutsTheCursorAfterTheText) {
    char text[36] = "Sysop";
    feed({13});
    console_edit_field(23, 14, text, 35, next_fed_event);
    EXPECT_EQ(field_text(23, 14, 35), "Sysop" + std::string(30, '\xb1'));
    EXPECT_EQ(console_screen().cells[13][22].attribute, 0x19);
    EXPECT_EQ(console_screen().cells[13][21].character, ' ');      // before the field: untouched
    EXPECT_EQ(console_screen().cells[13][22 + 35].character, ' '); // after it as well
    EXPECT_EQ(console_screen().cursor_column, 28);
    EXPECT_EQ(console_screen().cursor_row, 14);
}

TEST_F(EditField, FieldPastTheRightEdgeIsCutToTheScreen) {
    char text[36] = "";
    feed({'1', '2', '3', '4', '5', '6', 13});
    console_edit_field(76, 1, text, 35, next_fed_event);
    EXPECT_EQ(std::string(text), "12345");
    EXPECT_EQ(field_text(76, 1, 5), "12345");
    EXPECT_EQ(console_screen().cells[1][0].character, ' '); // nothing wrapped to row 2
}

TEST_F(EditField, WithoutAnEventSourceReturnsAfterDrawing) {
    char text[10] = "ab";
    console_edit_field(1, 1, text, 4, nullptr);
    EXPECT_EQ(std::string(text), "ab");
    EXPECT_EQ(field_text(1, 1, 4), "ab\xb1\xb1");
}

} // namespace
