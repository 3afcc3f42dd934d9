// The six output forms; see formats.h. The bulletins are laid out as the door's results screen
// (door/results): the same heading, columns, rule and bars, in the same colours, so that a
// caller who knows the door reads them at once.
#include "results_program/formats.h"

#include <cstdio>
#include <ctime>

#include "door/results.h"
#include "results_program/published_text.h"
#include "terminal/attribute_codes.h"
#include "terminal/printable_text.h"

namespace {

// The door's colours on its results screen.
constexpr uint8_t GREY = 0x07;
constexpr uint8_t BRIGHT_BLACK = 0x08;
constexpr uint8_t BRIGHT_WHITE = 0x0F;

constexpr int RULE_WIDTH = 78;
constexpr int BULLETIN_WIDTH = 80;

const char TITLE[] = "JaXL VoTe v3.0";
const char NO_QUESTIONS_CREATED[] = "No questions have been created so far.";
const char NO_QUESTIONS[] = "There are no questions.";
const char NOBODY_VOTED[] = "Nobody has voted on this question yet.";

// The newline that ends the ctime form is taken off because the date stands inside a line here and
// end_line adds the ending each form needs. The empty check comes first, since back() on an empty
// string is undefined.
std::string ctime_line(int64_t seconds) {
    std::string text = ctime_text(seconds);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// A text bulletin as runs of CP437 bytes in colours, and how one form writes them: CP437 with
// ANSI colour codes, 7-bit stand-ins, or UTF-8 glyphs; no colour but in ANSI.
class Bulletin {
  public:
    explicit Bulletin(Format format) : format_(format) {}

    // Puts bytes of the bulletin's own (no control byte) or of a data file's text, whose
    // control bytes are left out here.
    Bulletin &put(uint8_t attribute, std::string_view cp437) {
        // The codes depend on the colour already in force as well as on the wanted one, so
        // current_ must change in step with out_. They go straight to out_, past the filter below,
        // which would strip their escape bytes.
        if (format_ == Format::ansi) {
            out_ += ansi_attribute_codes(current_, attribute);
            current_ = attribute;
        }
        out_ += format_ == Format::ascii  ? cp437_as_ascii(cp437)
                : format_ == Format::utf8 ? cp437_as_utf8(cp437)
                                          : without_control_bytes(cp437);
        return *this;
    }
    Bulletin &repeat(uint8_t attribute, char cp437, unsigned count) {
        return put(attribute, std::string(count, cp437));
    }
    // Appended directly, because put leaves out control bytes and CR and LF are among them.
    Bulletin &end_line() {
        out_ += line_end(format_);
        return *this;
    }
    char rule_char() const { return format_ == Format::ascii ? '-' : static_cast<char>(0xC4); }
    char bar_char() const { return format_ == Format::ascii ? '=' : static_cast<char>(0xDC); }

    // Goes back to grey so that whatever the terminal prints next is not left in the last colour.
    // The text is moved out, so this must be the last call on a Bulletin.
    std::string finish() {
        if (format_ == Format::ansi) out_ += ansi_attribute_codes(current_, GREY);
        return std::move(out_);
    }

  private:
    Format format_;
    std::string out_;
    uint16_t current_ = ATTRIBUTE_UNKNOWN;
};

// The total in the first line is the number of questions the door lists, not the number in this
// output: with only question 3 chosen out of 12 it reads "Question 3 of 12".
void bulletin_question(Bulletin &b, const ListedQuestion &question, int listed) {
    const QuestionRecord &record = question.record;
    b.put(BRIGHT_BLACK, "Question ")
        .put(BRIGHT_WHITE, std::to_string(question.number))
        .put(BRIGHT_BLACK, " of ")
        .put(BRIGHT_WHITE, std::to_string(listed))
        .end_line();
    // "[=- text -=]", as the door's first line.
    const std::string text = without_control_bytes(record.text);
    b.put(BRIGHT_BLACK, "[").put(GREY, "=").put(BRIGHT_WHITE, "- ");
    b.put(BRIGHT_BLACK, text + " ").put(BRIGHT_WHITE, "-").put(GREY, "=").put(BRIGHT_BLACK, "]");
    b.end_line();
    // "Question created by [=- creator -=] on date"; the date goes on a line of its own when
    // the whole would pass 80 columns.
    const std::string creator = without_control_bytes(record.creator);
    const std::string date = ctime_line(created_time(record));
    b.put(BRIGHT_WHITE, "Q").put(GREY, "ue").put(BRIGHT_BLACK, "stion ");
    b.put(BRIGHT_WHITE, "c").put(GREY, "re").put(BRIGHT_BLACK, "ated ");
    b.put(GREY, "b").put(BRIGHT_BLACK, "y ").put(BRIGHT_BLACK, "[").put(GREY, "=");
    b.put(BRIGHT_WHITE, "- " + creator + " -").put(GREY, "=").put(BRIGHT_BLACK, "]");
    // 24 counts "Question created by [=- " and 8 counts " -=] on ", so both must follow any change
    // to the wording. With a 24-character date, a creator of 24 characters gives 24 + 24 + 8 + 24
    // = 80 and stays on one line; 25 characters give 81 and move the date down. The creator's
    // control bytes are already gone, so its size is what put will show.
    const size_t whole = 24 + creator.size() + 8 + date.size();
    if (whole > BULLETIN_WIDTH)
        b.end_line();
    else
        b.put(BRIGHT_BLACK, " ");
    b.put(GREY, "o").put(BRIGHT_BLACK, "n ").put(BRIGHT_WHITE, date).end_line();
    // The column heading, the rule, one line an answer, the rule.
    b.put(BRIGHT_WHITE, "R").put(GREY, "es").put(BRIGHT_BLACK, "ponse                        ");
    b.put(BRIGHT_WHITE, "V").put(GREY, "o").put(BRIGHT_BLACK, "tes  ");
    b.put(BRIGHT_WHITE, "P").put(GREY, "er").put(BRIGHT_BLACK, "cent  ");
    b.put(BRIGHT_WHITE, "G").put(GREY, "r").put(BRIGHT_BLACK, "aph").end_line();
    b.repeat(BRIGHT_BLACK, b.rule_char(), RULE_WIDTH).end_line();
    for (const AnswerRow &row : answer_rows(record)) {
        char answer[40], votes[16], percent[16];
        // Pads or cuts to exactly 30 bytes while the text is still CP437, one byte a character.
        // Done on UTF-8 instead, it would miscount columns and could split a character.
        snprintf(answer, sizeof answer, "%-30.30s  ", row.text.c_str());
        // Answer, votes and percentage take 32 + 6 + 10 = 48 columns, so the bars all start in
        // column 49 as long as the votes have at most five digits.
        snprintf(votes, sizeof votes, "%-5u ", row.votes);
        snprintf(percent, sizeof percent, " %3u%%     ", row.percentage);
        b.put(BRIGHT_BLACK, answer).put(BRIGHT_WHITE, votes).put(GREY, percent);
        b.repeat(BRIGHT_BLACK, b.bar_char(), row.bar).end_line();
    }
    b.repeat(BRIGHT_BLACK, b.rule_char(), RULE_WIDTH).end_line();
    if (record.total_votes == 0) b.put(GREY, NOBODY_VOTED).end_line();
    b.end_line();
}

std::string render_bulletin(Format format, const Publication &p) {
    Bulletin b(format);
    b.put(BRIGHT_WHITE, TITLE).put(BRIGHT_BLACK, " - ").put(GREY, "results of the voting booth");
    b.end_line();
    const int listed = p.listed;
    b.put(GREY, std::to_string(listed) + (listed == 1 ? " question" : " questions") + ", as of " +
                    ctime_line(p.generated));
    b.end_line().end_line();
    if (p.questions.empty()) {
        b.put(GREY, p.no_question_file ? NO_QUESTIONS_CREATED : NO_QUESTIONS).end_line();
        return b.finish();
    }
    for (const ListedQuestion &question : p.questions)
        bulletin_question(b, question, listed);
    return b.finish();
}

// A time in UTC as strftime writes it with `format`.
std::string utc_text(int64_t seconds, const char *format) {
    time_t t = static_cast<time_t>(seconds);
    struct tm utc {};
    gmtime_r(&t, &utc);
    char text[40];
    strftime(text, sizeof text, format, &utc);
    return text;
}

std::string readable_utc(int64_t seconds) {
    return utc_text(seconds, "%Y-%m-%d %H:%M UTC");
}

// The colours are variables on :root, so the dark scheme only gives those seven new values and the
// rules below serve both. The style stands in the page itself because the page's policy lets
// nothing be loaded. The width of .fill comes from html_question, row by row.
const char PAGE_STYLE[] =
    ":root{color-scheme:light dark;--ink:#1d1d1f;--soft:#5b5b60;--paper:#f5f5f2;"
    "--card:#fff;--line:#dcdcd6;--track:#e6e6e1;--bar:#2b66ad}"
    "@media (prefers-color-scheme:dark){:root{--ink:#ececec;--soft:#a9a9ad;--paper:#151517;"
    "--card:#1f1f22;--line:#38383d;--track:#33333a;--bar:#6aa2e6}}"
    "*{box-sizing:border-box}"
    "body{margin:0;background:var(--paper);color:var(--ink);"
    "font:16px/1.45 system-ui,-apple-system,\"Segoe UI\",Roboto,sans-serif}"
    "main{max-width:52rem;margin:0 auto;padding:1rem}"
    "h1{font-size:1.45rem;margin:.5rem 0 .25rem}"
    ".generated{color:var(--soft);margin:0 0 1.25rem}"
    "section{background:var(--card);border:1px solid var(--line);border-radius:.5rem;"
    "padding:.9rem 1rem;margin:0 0 1rem}"
    "h2{font-size:1.12rem;margin:0 0 .2rem;overflow-wrap:anywhere}"
    ".about{color:var(--soft);font-size:.9rem;margin:0 0 .6rem;overflow-wrap:anywhere}"
    "table{width:100%;border-collapse:collapse}"
    "th,td{text-align:left;vertical-align:top;padding:.4rem .3rem;"
    "border-top:1px solid var(--line)}"
    "thead th{border-top:0;font-size:.8rem;font-weight:600;color:var(--soft)}"
    "tbody th{font-weight:normal;overflow-wrap:anywhere}"
    ".n{text-align:right;white-space:nowrap;width:1%;font-variant-numeric:tabular-nums}"
    ".bar{display:block;height:.6rem;margin-top:.3rem;background:var(--track);"
    "border-radius:.3rem;overflow:hidden}"
    ".fill{display:block;height:100%;background:var(--bar)}"
    ".nobody{color:var(--soft);margin:.5rem 0 0}";

// The id ties the section to its heading for screen readers and must be unique in the page, so it
// is built from the question number. Texts from the record are turned into UTF-8 and escaped
// before they join the markup; a new text field needs the same.
void html_question(std::string &out, const ListedQuestion &question) {
    const QuestionRecord &record = question.record;
    const std::string id = "q" + std::to_string(question.number);
    out += "<section aria-labelledby=\"" + id + "\">\n";
    out += "<h2 id=\"" + id + "\">" + std::to_string(question.number) + ". " +
           html_escaped(cp437_as_utf8(record.text)) + "</h2>\n";
    const int64_t created = created_time(record);
    out += "<p class=\"about\">Created by " + html_escaped(cp437_as_utf8(record.creator)) +
           " on <time datetime=\"" + iso_utc(created) + "\">" + readable_utc(created) +
           "</time> &middot; " + std::to_string(record.total_votes) +
           (record.total_votes == 1 ? " vote" : " votes");
    if (record.allow_own_answers) out += " &middot; voters may add their own answers";
    out += "</p>\n<table>\n<thead><tr><th scope=\"col\">Answer</th>"
           "<th scope=\"col\" class=\"n\">Votes</th><th scope=\"col\" class=\"n\">Percent</th>"
           "</tr></thead>\n<tbody>\n";
    for (const AnswerRow &row : answer_rows(record)) {
        char width[32];
        // Uses the exact share, not the whole percentage: 1 vote of 3 draws a bar of 33.333%
        // beside a printed 33%. CSS needs a point as decimal mark and %f takes its mark from the
        // locale, so this depends on LC_NUMERIC staying "C". The share is at most 1, which makes
        // "100.000%" the longest text.
        snprintf(width, sizeof width, "%.3f%%", row.share * 100.0);
        out +=
            "<tr><th scope=\"row\">" + html_escaped(cp437_as_utf8(row.text)) +
            "<span class=\"bar\" aria-hidden=\"true\"><span class=\"fill\" style=\"width:" + width +
            "\"></span></span></th><td class=\"n\">" + std::to_string(row.votes) +
            "</td><td class=\"n\">" + std::to_string(row.percentage) + "%</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
    if (record.total_votes == 0)
        out += "<p class=\"nobody\">" + std::string(NOBODY_VOTED) + "</p>\n";
    out += "</section>\n";
}

std::string render_html(const Publication &p) {
    // The policy forbids loading anything but permits inline styles, which both the style element
    // and the width attribute of each bar need. A script, image or font added to the page would be
    // blocked until this line allows it.
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                      "style-src 'unsafe-inline'\">\n<title>";
    out += std::string(TITLE) + ": voting booth results</title>\n<style>";
    out += PAGE_STYLE;
    out += "</style>\n</head>\n<body>\n<main>\n<h1>Voting booth results</h1>\n";
    out += "<p class=\"generated\">Generated <time datetime=\"" + iso_utc(p.generated) + "\">" +
           readable_utc(p.generated) + "</time> &middot; " + std::to_string(p.listed) +
           (p.listed == 1 ? " question" : " questions") + "</p>\n";
    if (p.questions.empty())
        out += std::string("<p>") + (p.no_question_file ? NO_QUESTIONS_CREATED : NO_QUESTIONS) +
               "</p>\n";
    for (const ListedQuestion &question : p.questions)
        html_question(out, question);
    out += "</main>\n</body>\n</html>\n";
    return out;
}

// Commas and line breaks are written before an element, not after it, so no comma is left behind
// the last one. no_question_file is not expressed here: a missing question file and one without
// questions both give an empty list.
std::string render_json(const Publication &p) {
    std::string out = "{\n  \"generated\": \"" + iso_utc(p.generated) + "\",\n  \"questions\": [";
    bool first_question = true;
    for (const ListedQuestion &question : p.questions) {
        const QuestionRecord &record = question.record;
        out += first_question ? "\n" : ",\n";
        first_question = false;
        out += "    {\n      \"number\": " + std::to_string(question.number) + ",\n";
        out += "      \"text\": " + json_string(cp437_as_utf8(record.text)) + ",\n";
        out += "      \"creator\": " + json_string(cp437_as_utf8(record.creator)) + ",\n";
        out += "      \"created\": \"" + iso_utc(created_time(record)) + "\",\n";
        out += std::string("      \"own_answers_allowed\": ") +
               (record.allow_own_answers ? "true" : "false") + ",\n";
        out += "      \"total_votes\": " + std::to_string(record.total_votes) + ",\n";
        out += "      \"answers\": [";
        bool first_answer = true;
        for (const AnswerRow &row : answer_rows(record)) {
            out += first_answer ? "\n" : ",\n";
            first_answer = false;
            out += "        {\"text\": " + json_string(cp437_as_utf8(row.text)) +
                   ", \"votes\": " + std::to_string(row.votes) +
                   ", \"percent\": " + std::to_string(row.percentage) + "}";
        }
        // first_answer is still true when there were no answers, and the bracket then closes on
        // the same line, as []. Otherwise it goes on a line of its own. The list of questions ends
        // the same way below.
        out += first_answer ? "]\n    }" : "\n      ]\n    }";
    }
    out += first_question ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

// The question's number and text are repeated on each of its rows, so that a row can be read by
// itself. A question with no answers in use leaves no row, and without questions only the header
// is written.
std::string render_csv(const Publication &p) {
    std::string out = "question_number,question_text,answer_text,votes,percent\r\n";
    for (const ListedQuestion &question : p.questions) {
        const std::string number = std::to_string(question.number);
        const std::string text = csv_field(cp437_as_utf8(question.record.text));
        for (const AnswerRow &row : answer_rows(question.record))
            out += number + "," + text + "," + csv_field(cp437_as_utf8(row.text)) + "," +
                   std::to_string(row.votes) + "," + std::to_string(row.percentage) + "\r\n";
    }
    return out;
}

} // namespace

// The match is exact and case matters, so "UTF8" finds nothing and main reports wrong usage.
std::optional<Format> format_named(std::string_view name) {
    static const struct {
        const char *name;
        Format format;
    } FORMATS[] = {{"utf8", Format::utf8}, {"ansi", Format::ansi}, {"ascii", Format::ascii},
                   {"html", Format::html}, {"json", Format::json}, {"csv", Format::csv}};
    for (const auto &entry : FORMATS)
        if (name == entry.name) return entry.format;
    return std::nullopt;
}

bool is_bulletin(Format format) {
    return format == Format::utf8 || format == Format::ansi || format == Format::ascii;
}

// The bulletins take their line ending from here, while the page, JSON and CSV renderers spell
// theirs out in their own strings. Changing the ending of one of those three means changing its
// renderer too.
const char *line_end(Format format) {
    return format == Format::utf8 || format == Format::html || format == Format::json ? "\n"
                                                                                      : "\r\n";
}

// The renderers all take their rows from here, which keeps the figures of the six forms the same.
// Rows follow the order of the record and are not sorted by votes.
std::vector<AnswerRow> answer_rows(const QuestionRecord &record) {
    std::vector<AnswerRow> rows;
    const int answers = answers_in_use(record);
    rows.reserve(static_cast<size_t>(answers));
    for (int i = 0; i < answers; ++i) {
        AnswerRow row;
        row.text = without_control_bytes(record.answers[i]);
        row.votes = record.votes[i];
        // The bar is worked out from this whole percentage, not from the votes, so the percentage
        // must be set first. With 2 votes of 3 it is 66, while share keeps about 0.6667.
        row.percentage = result_percentage(row.votes, record.total_votes);
        row.bar = bar_length(row.percentage);
        // The test for zero keeps the total from being a zero divisor. The other test caps a count
        // above the stored total, such as 7 votes against a total of 5, at 1.0, so that the page's
        // bar cannot pass 100%. The cast makes the division a floating one; in whole numbers 2 of
        // 3 would be 0.
        row.share = record.total_votes == 0 || row.votes >= record.total_votes
                        ? (record.total_votes == 0 ? 0.0 : 1.0)
                        : static_cast<double>(row.votes) / record.total_votes;
        rows.push_back(row);
    }
    return rows;
}

// The Z is a fixed letter in the pattern and is true only because utc_text works in UTC.
std::string iso_utc(int64_t seconds) {
    return utc_text(seconds, "%Y-%m-%dT%H:%M:%SZ");
}

std::string new_questions_line(int count) {
    if (count <= 0) return "";
    if (count == 1) return "There is 1 new question in the voting booth.";
    return "There are " + std::to_string(count) + " new questions in the voting booth.";
}

std::string render(Format format, const Publication &publication) {
    // There is no default case, so a compiler that checks switches can point out a new Format left
    // without a branch. The three bulletin forms leave the switch to share one renderer, which is
    // given the format to tell them apart.
    switch (format) {
    case Format::html:
        return render_html(publication);
    case Format::json:
        return render_json(publication);
    case Format::csv:
        return render_csv(publication);
    case Format::utf8:
    case Format::ansi:
    case Format::ascii:
        break;
    }
    return render_bulletin(format, publication);
}
