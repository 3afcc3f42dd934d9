// Fuzz target: the custom drop file. The input is the file; its lines are read with the line
// reader and each is stored by one of the items (chosen by the first byte and the line
// number, so every item meets every kind of line). Checks each line read against a simple
// model of the reader (a line feed ends a line, a NUL ends its text, 254 characters are kept and
// a carriage return left at their end goes, a last line without line feed still counts), that no
// line is lost or made up, and that every text of the session record still ends inside its field.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "session/drop_files/custom_layout.h"
#include "session/start.h"

namespace {

std::vector<std::string> expected_lines(const uint8_t *data, size_t size) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        std::string line(reinterpret_cast<const char *>(data + start), end - start);
        size_t nul = line.find('\0');
        if (nul != std::string::npos) line.resize(nul);
        if (line.size() > static_cast<size_t>(CUSTOM_DROP_LINE_LENGTH))
            line.resize(CUSTOM_DROP_LINE_LENGTH);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    door_control_reset();
    pending_settings() = PendingSettings{};
    preset_custom_drop_file_caller();
    check_record_texts(door_control);

    std::vector<uint8_t> copy(data, data + size);
    FILE *file = size > 0 ? fmemopen(copy.data(), size, "rb") : std::fopen("/dev/null", "rb");
    FUZZ_CHECK(file != nullptr);

    std::vector<std::string> model = expected_lines(data, size);
    int first_item = size > 0 ? data[0] : 0;
    char line[CUSTOM_DROP_LINE_LENGTH + 1];
    size_t count = 0;
    while (read_custom_drop_line(file, line)) {
        FUZZ_CHECK(std::memchr(line, '\0', sizeof line) != nullptr);
        FUZZ_CHECK(count < model.size());
        FUZZ_CHECK(std::string(line) == model[count]);
        apply_custom_drop_item(static_cast<int>((first_item + count) % CUSTOM_LINE_COUNT), line);
        check_record_texts(door_control);
        ++count;
    }
    FUZZ_CHECK(count == model.size());
    std::fclose(file);
    return 0;
}
