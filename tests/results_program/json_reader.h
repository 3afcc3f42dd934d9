// A small strict JSON reader for the tests: objects, arrays, strings (with every escape,
// \u forms turned into UTF-8), numbers, true, false and null. Anything else, or anything after
// the value but blanks, is an error: the tests read JxVRes's output with it to know that the
// output is whole, valid JSON.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One parsed value. The kind says which of the fields counts, and the others keep their defaults.
// The reader adds to these fields without clearing them, so each value has to be read into a fresh
// JsonValue.
struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<JsonValue> array;
    std::map<std::string, JsonValue> object;
    // The map sorts its keys, so the order in the text is kept here, for tests that compare it.
    std::vector<std::string> keys; // the object's keys in their order

    // A missing key gives one shared null value instead of throwing or adding a member. A chain
    // such as question["text"].string then yields an empty string and the test's comparison fails
    // with a message.
    const JsonValue &operator[](const std::string &key) const {
        static const JsonValue none;
        auto found = object.find(key);
        return found == object.end() ? none : found->second;
    }
    // Unlike a missing key, an index past the end throws std::out_of_range, so tests check the
    // array's size first.
    const JsonValue &operator[](size_t index) const { return array.at(index); }
};

class JsonReader {
  public:
    // Reads the whole text; false (with `error`) when it is not one JSON value.
    bool read(const std::string &text, JsonValue &value) {
        // Only the address is kept, so the text must outlive the call. The position and the error
        // start afresh, which lets one reader be used for several texts.
        text_ = &text;
        at_ = 0;
        error.clear();
        if (!value_(value)) return false;
        blanks();
        if (at_ != text.size()) return fail("text after the value");
        return true;
    }
    std::string error;

  private:
    bool fail(const std::string &what) {
        // The first error wins. It comes from the innermost parser, and the callers that fail
        // after it must not replace its position with a vaguer one.
        if (error.empty()) error = what + " at byte " + std::to_string(at_);
        return false;
    }
    void blanks() {
        while (at_ < text_->size() &&
               (peek() == ' ' || peek() == '\n' || peek() == '\r' || peek() == '\t'))
            ++at_;
    }
    // Gives NUL at the end of the text. No JSON token starts with NUL, so the parsers run into
    // their error branches there without a check of their own.
    char peek() const { return at_ < text_->size() ? (*text_)[at_] : '\0'; }
    bool literal(const char *word) {
        const std::string w(word);
        if (text_->compare(at_, w.size(), w) != 0) return fail("bad literal");
        at_ += w.size();
        return true;
    }
    // Chooses the parser by the first byte that is not blank. Each parser starts on that byte and
    // leaves at_ just behind the value, which is where objects and arrays look for a comma or
    // their closing bracket.
    bool value_(JsonValue &v) {
        blanks();
        const char c = peek();
        if (c == '{') return object_(v);
        if (c == '[') return array_(v);
        if (c == '"') {
            v.kind = JsonValue::Kind::string;
            return string_(v.string);
        }
        if (c == 't' || c == 'f') {
            v.kind = JsonValue::Kind::boolean;
            v.boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        // The kind is left alone, since a fresh JsonValue is already null.
        if (c == 'n') return literal("null");
        if (c == '-' || (c >= '0' && c <= '9')) {
            const char *start = text_->c_str() + at_;
            char *end = nullptr;
            v.kind = JsonValue::Kind::number;
            // The string's closing NUL stops strtod at the end of the text. A minus sign with no
            // number behind it leaves end at start and is refused.
            v.number = strtod(start, &end);
            if (end == start) return fail("bad number");
            at_ += static_cast<size_t>(end - start);
            return true;
        }
        return fail("no value");
    }
    bool object_(JsonValue &v) {
        v.kind = JsonValue::Kind::object;
        ++at_;
        blanks();
        if (peek() == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            blanks();
            std::string key;
            // The quote is tested first because string_ skips one byte without looking at it.
            if (peek() != '"' || !string_(key)) return fail("no key");
            blanks();
            if (peek() != ':') return fail("no colon");
            ++at_;
            JsonValue member;
            if (!value_(member)) return false;
            // Must come before the insertion: the map would overwrite the first member without a
            // word, and keys would list the name twice.
            if (v.object.count(key)) return fail("key twice: " + key);
            v.keys.push_back(key);
            v.object[key] = std::move(member);
            blanks();
            if (peek() == ',') {
                ++at_;
                // After a comma the loop demands another key, so {"a":1,} fails with "no key".
                continue;
            }
            if (peek() == '}') {
                ++at_;
                return true;
            }
            return fail("object not closed");
        }
    }
    bool array_(JsonValue &v) {
        v.kind = JsonValue::Kind::array;
        ++at_;
        blanks();
        if (peek() == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            JsonValue element;
            if (!value_(element)) return false;
            v.array.push_back(std::move(element));
            blanks();
            if (peek() == ',') {
                ++at_;
                // After a comma another value must follow, so [1,] fails with "no value".
                continue;
            }
            if (peek() == ']') {
                ++at_;
                return true;
            }
            return fail("array not closed");
        }
    }
    // Four hex digits reach at most 0xFFFF, so three bytes are the longest form needed. For
    // example 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    static void utf8(unsigned code, std::string &out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool string_(std::string &out) {
        ++at_; // the opening quote
        for (;;) {
            if (at_ >= text_->size()) return fail("string not closed");
            // Unsigned, because with a signed char the bytes of UTF-8 letters would be negative
            // and fail the control byte test below.
            const auto c = static_cast<unsigned char>((*text_)[at_++]);
            if (c == '"') return true;
            if (c < 0x20) return fail("raw control byte in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            const char e = peek();
            ++at_;
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                if (at_ + 4 > text_->size()) return fail("short \\u");
                unsigned code =
                    static_cast<unsigned>(strtoul(text_->substr(at_, 4).c_str(), nullptr, 16));
                at_ += 4;
                utf8(code, out);
                break;
            }
            default:
                return fail("bad escape");
            }
        }
    }
    const std::string *text_ = nullptr;
    // Offset of the next byte not yet read.
    size_t at_ = 0;
};
