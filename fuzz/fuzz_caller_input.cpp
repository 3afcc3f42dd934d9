// libFuzzer target for what a caller's terminal sends and what a UTF-8 caller is sent: the key
// recogniser and the UTF-8 decoder must give the same keys whatever the cut of the reads, never
// more keys than bytes (plus the one a timeout may give), never a control glyph typed from
// UTF-8; the UTF-8 translation must give the same bytes whatever the cut, and text without
// codes must come out as valid UTF-8 that reads back as the text. A CP437 session's keys
// (UTF-8 of CP437 characters taken as them, other bytes as they came) never give more bytes
// than came, give exactly the bytes below 0x80 that came, in order, and hold nothing after
// the wait.
// Built with the other fuzz targets (fuzz/CMakeLists.txt, a clang build with JX_FUZZ=ON).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/caller_keys.h"
#include "terminal/utf8.h"

namespace {

// Keys as numbers: characters as themselves, extended keys above 255, reports below 0. The keys
// said to end a sequence are among those given, and only when a sequence ended.
void collect(const CallerKeys &keys, std::vector<int> &out) {
    if (keys.sequence_keys < 0 || keys.sequence_keys > keys.count) abort();
    if (!keys.ends_sequence && keys.sequence_keys != 0) abort();
    for (int i = 0; i < keys.count; ++i) {
        const CallerKey &key = keys.keys[i];
        out.push_back(key.kind == CallerKey::character  ? key.code
                      : key.kind == CallerKey::extended ? 256 + key.code
                                                        : -1 - key.column);
    }
}

std::vector<int> keys_of(const uint8_t *data, size_t size, size_t piece, bool timeouts) {
    Utf8Input utf8;
    CallerKeyDecoder decoder;
    std::vector<int> keys;
    for (size_t at = 0; at < size; ++at) {
        const int byte = utf8_input(utf8, data[at]);
        if (byte >= 0) {
            // A character decoded from UTF-8 is a glyph, never a control byte.
            if (data[at] >= 0x80 && byte < 0x80) abort();
            collect(caller_keys_feed(decoder, static_cast<uint8_t>(byte)), keys);
        }
        // A pause between reads that ends a waiting Escape only where the input chose it.
        if (timeouts && (at + 1) % piece == 0 && caller_keys_waiting(decoder))
            collect(caller_keys_timeout(decoder), keys);
    }
    collect(caller_keys_timeout(decoder), keys);
    if (caller_keys_waiting(decoder)) abort();
    return keys;
}

void check_cp437_keys(const uint8_t *data, size_t size) {
    Utf8KeyInput keys;
    std::string out;
    uint8_t given[UTF8_KEYS_MAX];
    for (size_t at = 0; at < size; ++at)
        out.append(reinterpret_cast<const char *>(given), utf8_keys_feed(keys, data[at], given));
    out.append(reinterpret_cast<const char *>(given), utf8_keys_flush(keys, given));
    if (utf8_keys_waiting(keys) || out.size() > size) abort();
    std::string ascii_in, ascii_out;
    for (size_t at = 0; at < size; ++at)
        if (data[at] < 0x80) ascii_in += static_cast<char>(data[at]);
    for (unsigned char c : out)
        if (c < 0x80) ascii_out += static_cast<char>(c);
    if (ascii_in != ascii_out) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 13;
    ++data;
    --size;

    const std::vector<int> keys = keys_of(data, size, piece, false);
    if (keys.size() > size) abort();
    keys_of(data, size, piece, true); // pauses anywhere: must stay within its bounds too
    check_cp437_keys(data, size);

    // The translation out, whole and in pieces.
    Utf8Output whole_state;
    std::string whole;
    utf8_output(whole_state, data, size, whole);
    Utf8Output cut_state;
    std::string cut;
    for (size_t at = 0; at < size; at += piece) {
        const size_t length = size - at < piece ? size - at : piece;
        // A piece said to pass unchanged comes out as itself and leaves the state as it was.
        const bool unchanged = utf8_output_unchanged(cut_state, data + at, length);
        const size_t before = cut.size();
        const uint8_t state_before = cut_state.state;
        utf8_output(cut_state, data + at, length, cut);
        if (unchanged && (cut.compare(before, std::string::npos,
                                      reinterpret_cast<const char *>(data + at), length) != 0 ||
                          cut_state.state != state_before))
            abort();
    }
    if (cut != whole) abort();

    // Text without codes: valid UTF-8, read back glyph by glyph as the same bytes.
    std::vector<uint8_t> text;
    for (size_t i = 0; i < size; ++i)
        if (data[i] >= 0x20 && data[i] != 0x7F) text.push_back(data[i]);
    Utf8Output text_state;
    std::string utf8;
    utf8_output(text_state, text.data(), text.size(), utf8);
    Utf8Input back_state;
    std::vector<uint8_t> back;
    for (unsigned char byte : utf8) {
        const int cp437 = utf8_input(back_state, byte);
        if (cp437 >= 0) back.push_back(static_cast<uint8_t>(cp437));
    }
    if (back != text) abort();
    return 0;
}
