// The six forms JxVRes writes results in, from the questions it read. Every form holds, for
// each question, what the door's results screen shows: the texts, each answer's votes, its
// whole percentage rounded down as the door rounds it and (in the bulletins and the page) a
// bar scaled like the door's. Pure: the texts are made here, written elsewhere.
//
//   utf8   80-column text bulletin for a terminal, UTF-8, lines ended by LF
//   ansi   the same as a BBS bulletin: CP437 bytes, the door's colours as ANSI codes, its rule
//          and bar blocks, lines ended by CR LF
//   ascii  the same in 7-bit text: the stand-ins the door sends plain callers, "-" rules and
//          "=" bars, CR LF
//   html   one self-contained page (no script, nothing loaded from elsewhere)
//   json   {"generated", "questions": [...]} with texts in Unicode
//   csv    RFC 4180, a header row and one row per answer, CR LF
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results_program/booth_reading.h"

enum class Format { utf8, ansi, ascii, html, json, csv };

std::optional<Format> format_named(std::string_view name);
// Whether the form is a text bulletin, and the line end it uses.
bool is_bulletin(Format format);
const char *line_end(Format format);

// What one output shows.
struct Publication {
    std::vector<ListedQuestion> questions; // to publish, in this order
    int listed = 0;                        // questions the door lists in all
    bool no_question_file = false;         // no question has been created yet
    int64_t generated = 0;                 // seconds since 1970-01-01 00:00 UTC
};

std::string render(Format format, const Publication &publication);

// One answer's line of the results: its text (CP437, without control bytes), votes, the
// door's whole percentage and bar length, and its exact share of the question's total
// (0 to 1) for bars drawn finer than characters.
struct AnswerRow {
    std::string text;
    unsigned votes;
    unsigned percentage;
    unsigned bar;
    double share;
};
std::vector<AnswerRow> answer_rows(const QuestionRecord &record);

// A time as ISO 8601 in UTC: "2026-11-01T12:00:00Z".
std::string iso_utc(int64_t seconds);

// The one line of --new-for: "There are 3 new questions in the voting booth." ("There is 1 new
// question ..." for one), without its line end; empty for none.
std::string new_questions_line(int count);
