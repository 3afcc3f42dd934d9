// Test helpers of the voting booth (see door_test_support.h).
#include "tests/door/door_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

// Changes the working directory of the whole process, so the bare file names used by the helpers
// below, such as JXV30.QST, resolve inside the fresh directory while the object lives. Objects
// that overlap must be destroyed in reverse order, because each returns to the directory it found.
TempDataDirectory::TempDataDirectory() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    std::string pattern = (std::filesystem::temp_directory_path() / "jxv-door-XXXXXX").string();
    // mkdtemp writes the generated name over the X's, so it needs a writable buffer ending in a
    // null byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Going on without the new directory would let a test write its data files wherever the
    // process happened to be.
    if (mkdtemp(name.data()) == nullptr) abort();
    path_ = name.data();
    if (chdir(path_.c_str()) != 0) abort();
}

// Leaves the directory before deleting it. The error_code overload keeps a failed removal from
// throwing out of the destructor.
TempDataDirectory::~TempDataDirectory() {
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) perror("chdir");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty vector, just like an empty file; a test that must
// tell them apart has to check existence separately.
std::vector<uint8_t> read_file(const char *name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const char *name, const std::vector<uint8_t> &bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<long>(bytes.size()));
}

std::vector<uint8_t> question_bytes(const QuestionRecord &record) {
    uint8_t raw[QUESTION_RECORD_SIZE];
    encode_question(record, raw);
    return std::vector<uint8_t>(raw, raw + sizeof raw);
}

std::vector<uint8_t> user_bytes(const UserRecord &record) {
    uint8_t raw[USER_RECORD_SIZE];
    encode_user(record, raw);
    return std::vector<uint8_t>(raw, raw + sizeof raw);
}

// Value-initialisation zeroes the fields not set here, which is what leaves the votes at none and
// own answers off.
QuestionRecord make_question(const std::string &text, const std::vector<std::string> &answers) {
    QuestionRecord record{};
    set_field_text(record.text, QUESTION_TEXT_SIZE, text.c_str());
    for (size_t i = 0; i < answers.size() && i < MAX_ANSWERS; ++i)
        set_field_text(record.answers[i], ANSWER_TEXT_SIZE, answers[i].c_str());
    record.answer_count = static_cast<int16_t>(answers.size());
    set_field_text(record.creator, CREATOR_SIZE, "Ann Lee");
    // A constant time keeps the encoded bytes the same from run to run.
    record.created = 1700000000;
    return record;
}

void write_questions(const std::vector<QuestionRecord> &records) {
    std::vector<uint8_t> bytes;
    for (const QuestionRecord &record : records) {
        std::vector<uint8_t> one = question_bytes(record);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    write_file("JXV30.QST", bytes);
}

// Counts records from 0: record 1 starts at QUESTION_RECORD_SIZE and needs a file of at least
// twice that size. A missing or shorter file gives a zeroed record, not a failure.
QuestionRecord stored_question(int number) {
    std::vector<uint8_t> bytes = read_file("JXV30.QST");
    QuestionRecord record{};
    size_t at = static_cast<size_t>(number) * QUESTION_RECORD_SIZE;
    if (bytes.size() < at + QUESTION_RECORD_SIZE) return record;
    uint8_t raw[QUESTION_RECORD_SIZE];
    memcpy(raw, &bytes[at], sizeof raw);
    decode_question(raw, record);
    return record;
}

UserRecord stored_user(int number) {
    std::vector<uint8_t> bytes = read_file("JXV30.US1");
    UserRecord record{};
    size_t at = static_cast<size_t>(number) * USER_RECORD_SIZE;
    if (bytes.size() < at + USER_RECORD_SIZE) return record;
    uint8_t raw[USER_RECORD_SIZE];
    memcpy(raw, &bytes[at], sizeof raw);
    decode_user(raw, record);
    return record;
}

namespace {

// Attribute of a colour description: first colour word the foreground, later ones the
// background; BRIGHT and FLASHING set their bits; unknown words are ignored.
int description_attribute(const std::string &description) {
    static const char *words[] = {"BLACK",  "BLUE",  "GREEN", "CYAN", "RED",    "MAGENTA",
                                  "YELLOW", "WHITE", "BROWN", "GREY", "BRIGHT", "FLASHING"};
    // Indexed like words, so BROWN shares 6 with YELLOW and GREY shares 7 with WHITE. BRIGHT and
    // FLASHING have no entry and must be handled before this table is read.
    static const int colours[] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 7};
    // Each description starts from grey on black and inherits nothing from the one before:
    // "flashing bright white" goes 0x07, 0x87, 0x8F and stays 0x8F.
    int attribute = 7;
    bool seen_colour = false;
    size_t i = 0;
    while (i < description.size()) {
        if (description[i] == ' ' || description[i] == '\t') {
            ++i;
            continue;
        }
        size_t end = description.find_first_of(" \t", i);
        if (end == std::string::npos) end = description.size();
        std::string word = description.substr(i, end - i);
        for (char &c : word)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        for (int w = 0; w < 12; ++w) {
            if (word != words[w]) continue;
            if (w == 10)
                attribute |= 0x08;
            else if (w == 11)
                attribute |= 0x80;
            else if (!seen_colour) {
                // The mask spares the bright and flashing bits, so those words may come before or
                // after the colour.
                attribute = (attribute & ~0x07) | colours[w];
                seen_colour = true;
            } else {
                // A second colour lands in bits 4 to 6: "white blue" gives 0x17.
                attribute = (attribute & ~0x70) | (colours[w] << 4);
            }
            break;
        }
        i = end;
    }
    return attribute;
}

} // namespace

void AnsiModel::set(int attribute) {
    // PC attributes hold blue in bit 0 and red in bit 2, ANSI the reverse, so 1 maps to 4 and 4 to
    // 1.
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::vector<int> parameters;
    int c = current;
    // Setting c to -1 makes both colour tests below succeed, since the 0 parameter also resets the
    // colours. From 0x0F to 0x07 this sends 0;37;40, while 0x07 to 0x08 takes the other branch and
    // sends 1;30.
    if (c < 0 || ((c & 0x80) && !(attribute & 0x80)) || ((c & 0x08) && !(attribute & 0x08))) {
        c = -1;
        parameters.push_back(0);
        if (attribute & 0x80) parameters.push_back(5);
        if (attribute & 0x08) parameters.push_back(1);
    } else {
        if ((attribute & 0x80) && !(c & 0x80)) parameters.push_back(5);
        if ((attribute & 0x08) && !(c & 0x08)) parameters.push_back(1);
    }
    if (c < 0 || (c & 0x07) != (attribute & 0x07)) parameters.push_back(30 + ansi[attribute & 7]);
    if (c < 0 || (c & 0x70) != (attribute & 0x70))
        parameters.push_back(40 + ansi[(attribute >> 4) & 7]);
    // An unchanged attribute adds no bytes at all.
    if (!parameters.empty()) {
        bytes += "\x1b[";
        for (size_t i = 0; i < parameters.size(); ++i) {
            if (i > 0) bytes += ';';
            bytes += std::to_string(parameters[i]);
        }
        bytes += 'm';
    }
    current = attribute;
}

// Text between back quotes becomes a colour change and the rest is copied. An empty pair selects
// attribute 7, an unclosed quote takes the remainder as its description, and a lone quote at the
// end does nothing.
AnsiModel &AnsiModel::text(const std::string &formatted) {
    size_t i = 0;
    while (i < formatted.size()) {
        if (formatted[i] != '`') {
            bytes += formatted[i++];
            continue;
        }
        size_t close = formatted.find('`', i + 1);
        std::string description =
            formatted.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
        if (i + 1 < formatted.size()) set(description_attribute(description));
        if (close == std::string::npos) break;
        i = close + 1;
    }
    return *this;
}

// Foregrounds 8 to 15 carry the bright bit, so colour(15) is 0x0F, bright white on black.
AnsiModel &AnsiModel::colour(int foreground, int background) {
    set(foreground + 16 * background);
    return *this;
}

AnsiModel &AnsiModel::repeat(char character, int count) {
    bytes.append(static_cast<size_t>(count), character);
    return *this;
}

AnsiModel &AnsiModel::clear() {
    bytes += "\f\x1b[2J\x1b[H";
    // Forgetting the attribute forces set to send it in full, so 0x07 comes out as 0;37;40 even
    // though nothing changed. An unknown attribute stays unknown and is not restated.
    int remembered = current;
    current = -1;
    if (remembered >= 0) set(remembered);
    return *this;
}

AnsiModel &AnsiModel::raw(const std::string &more) {
    bytes += more;
    return *this;
}

// Leaves the attribute at 0x08. The step after ENTER drops flashing, so it restarts with 0 and
// sends 0;1;30;40.
AnsiModel &AnsiModel::pause() {
    colour(15).text("P").colour(7).text("re").colour(8).text("ss [").colour(15);
    text("`flashing bright white`ENTER").colour(8).text("]").colour(15).text(" t");
    colour(7).text("o").colour(15).text(" c").colour(7).text("on").colour(8).text("tinue");
    return *this;
}

// The message passes through text, so it may hold colour descriptions of its own, and the prompt
// follows in whatever colour it left.
AnsiModel &AnsiModel::notice(const std::string &message, int indent) {
    clear().text("\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\t\t\t").text(message);
    text("\n\r\n\r").raw(std::string(static_cast<size_t>(indent), ' '));
    return pause();
}
