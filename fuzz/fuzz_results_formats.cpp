// Fuzz target: JxVRes's output forms for any question file. The input is cut into question
// records (the last one padded with zeros), decoded as the door decodes them, and every form
// is rendered. Checks that no control byte of a text reaches a form (only the forms' own line
// ends, and in the ANSI bulletin only colour codes), that the ASCII bulletin is 7-bit, that
// no bulletin line passes 80 columns, that the HTML page holds only its own elements, that
// the JSON is one valid value holding every question, and that each CSV line is one record
// of five fields.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "results_program/formats.h"
#include "tests/results_program/json_reader.h"

namespace {

size_t columns(const std::string &line, bool utf8) {
    size_t count = 0;
    for (unsigned char c : line)
        if (!utf8 || (c & 0xC0) != 0x80) ++count;
    return count;
}

void check_bulletin(const std::string &out, Format format) {
    std::string line;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (format == Format::ansi && c == 0x1B) {
            // Only SGR colour codes: ESC [ digits and semicolons m.
            FUZZ_CHECK(i + 1 < out.size() && out[i + 1] == '[');
            size_t end = i + 2;
            while (end < out.size() &&
                   (isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';'))
                ++end;
            FUZZ_CHECK(end < out.size() && out[end] == 'm');
            i = end;
            continue;
        }
        if (format == Format::ascii) FUZZ_CHECK(c < 0x80);
        if (c == '\r') {
            FUZZ_CHECK(format != Format::utf8 && i + 1 < out.size() && out[i + 1] == '\n');
            continue;
        }
        if (c == '\n') {
            FUZZ_CHECK(columns(line, format == Format::utf8) <= 80);
            line.clear();
            continue;
        }
        FUZZ_CHECK(c >= 0x20 && c != 0x7F);
        line += static_cast<char>(c);
    }
}

void check_html(const std::string &out) {
    static const char *const OWN[] = {
        "!DOCTYPE", "html", "head",    "meta",  "title", "style", "body", "main", "h1", "h2",
        "p",        "time", "section", "table", "thead", "tbody", "tr",   "th",   "td", "span"};
    for (size_t i = out.find('<'); i != std::string::npos; i = out.find('<', i + 1)) {
        size_t name = i + 1 + (out[i + 1] == '/' ? 1 : 0);
        size_t end = name;
        while (end < out.size() && (isalnum(static_cast<unsigned char>(out[end])) ||
                                    out[end] == '!' || out[end] == '-'))
            ++end;
        const std::string tag = out.substr(name, end - name);
        bool own = false;
        for (const char *known : OWN)
            own = own || tag == known;
        FUZZ_CHECK(own);
        const size_t close = out.find('>', i);
        FUZZ_CHECK(close != std::string::npos && out.find('<', i + 1) > close);
    }
    for (unsigned char c : out)
        FUZZ_CHECK(c == '\n' || (c >= 0x20 && c != 0x7F));
}

void check_csv(const std::string &out) {
    size_t start = 0;
    for (size_t end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = out.substr(start, end - start);
        bool quoted = false;
        int separators = 0;
        for (char c : line) {
            FUZZ_CHECK(c != '\n' && c != '\r');
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted) ++separators;
        }
        FUZZ_CHECK(!quoted && separators == 4);
    }
    FUZZ_CHECK(start == out.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Publication publication;
    publication.generated = 1700000000;
    int record_number = 0;
    for (size_t at = 0; at < size && record_number < 8; at += QUESTION_RECORD_SIZE) {
        uint8_t bytes[QUESTION_RECORD_SIZE] = {};
        memcpy(bytes, data + at, std::min<size_t>(QUESTION_RECORD_SIZE, size - at));
        ListedQuestion question{};
        question.record_number = record_number++;
        decode_question(bytes, question.record);
        if (question.record.deleted != 0) continue;
        question.number = static_cast<int>(publication.questions.size()) + 1;
        publication.questions.push_back(question);
    }
    publication.listed = static_cast<int>(publication.questions.size());

    for (Format format : {Format::utf8, Format::ansi, Format::ascii})
        check_bulletin(render(format, publication), format);
    check_html(render(Format::html, publication));
    check_csv(render(Format::csv, publication));
    JsonValue feed;
    JsonReader reader;
    FUZZ_CHECK(reader.read(render(Format::json, publication), feed));
    FUZZ_CHECK(feed["questions"].array.size() == publication.questions.size());
    return 0;
}
