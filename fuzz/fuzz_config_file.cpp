// Fuzz target: the configuration file reader. Any bytes are cut into lines as the file reader
// cuts them and applied to a fresh session record. A custom drop file is waiting in the working
// directory, so "CustomFileName" and "CustomFileLine" lines read real lines from it. Checks
// that every text of the record and of the held-back values still ends inside its field,
// that keywords match in any letter case, and that the held-back values apply cleanly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_check.h"
#include "session/config_file.h"
#include "session/start.h"

namespace {

// Lines of every kind the custom drop file items read: numbers, flags, names, long lines.
const char custom_drop_file[] =
    "1\r\nJohn Q. Caller\r\n19200\nY\nbright white on blue\n-5\n65535\n4294967296\n"
    "Somewhere, Someplace\n12:30\n01/02/93\n\n"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "\nA\0B\n\xff\xfe\x80\n0x3F8\nGRAPH\nRIP\nMR. SYSOP\n";

char swap_case(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char directory[] = "/tmp/jx_fuzz_config_XXXXXX";
    if (mkdtemp(directory) == nullptr || chdir(directory) != 0) std::abort();
    FILE *file = std::fopen("custom.drp", "wb");
    if (file == nullptr) std::abort();
    std::fwrite(custom_drop_file, 1, sizeof custom_drop_file - 1, file);
    std::fclose(file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    door_control_reset();
    pending_settings() = PendingSettings{};
    {
        ConfigReaderState state;
        state.day_of_week = size > 0 ? data[0] % 7 : 0;
        apply_config_bytes(state, data, size);
        check_record_texts(door_control);
        FUZZ_CHECK(text_ends_in_field(state.sysop_name));
        FUZZ_CHECK(text_ends_in_field(state.system_name));
        FUZZ_CHECK(text_ends_in_field(state.door_dir));
        FUZZ_CHECK(text_ends_in_field(pending_settings().sysop_name));
        FUZZ_CHECK(text_ends_in_field(pending_settings().system_name));

        // The held-back values, without the change of directory (the fuzzer stays put).
        state.door_dir_set = false;
        apply_deferred_values(state);
        check_record_texts(door_control);
        if (state.inactivity_timeout_set && state.inactivity_timeout > 0)
            FUZZ_CHECK(door_control.inactivity_timeout == state.inactivity_timeout);
    }

    // The first word of the input is found (or not) whatever its letter case.
    std::string word;
    for (size_t i = 0; i < size && i < 32; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0' || c == '=') break;
        word += c;
    }
    std::string swapped = word;
    for (char &c : swapped)
        c = swap_case(c);
    FUZZ_CHECK(find_config_keyword(word.c_str()) == find_config_keyword(swapped.c_str()));
    FUZZ_CHECK(find_config_keyword(word.c_str()) < CONFIG_KEYWORD_COUNT);
    return 0;
}
