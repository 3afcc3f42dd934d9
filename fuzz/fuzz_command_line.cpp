// Fuzz target: the command line. The input, cut at NUL bytes, is the list of arguments after
// the program name. The program's exit is turned into an exception. Checks that every text
// of the session record still ends inside its field, that the parser only ends the program
// with code 1 and only when some argument is an option, that the link kind is one of the
// known ones, and that the configuration file name is the argument given, cut to its buffer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "session/command_line.h"
#include "session/session_exit.h"
#include "session/supervise.h"

namespace {

struct ProgramEnded {
    int code;
};

[[noreturn]] void throw_exit(int code) {
    throw ProgramEnded{code};
}

bool looks_like_option(const std::string &argument) {
    return !argument.empty() && (argument[0] == '-' || argument[0] == '/');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The help and the missing-parameter messages go to standard output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    set_program_exit(throw_exit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> arguments{"JXVoTe"};
    std::string current;
    for (size_t i = 0; i < size && arguments.size() < 64; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty()) arguments.push_back(current);
    std::vector<char *> pointers;
    for (std::string &argument : arguments)
        pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);

    door_control_reset();
    int code = -1;
    try {
        parse_command_line(static_cast<int>(arguments.size()), pointers.data());
    } catch (const ProgramEnded &ended) {
        code = ended.code;
    }
    check_record_texts(door_control);
    if (code != -1) {
        FUZZ_CHECK(code == 1);
        bool any_option = false;
        for (size_t i = 1; i < arguments.size(); ++i)
            any_option = any_option || looks_like_option(arguments[i]);
        FUZZ_CHECK(any_option);
    } else {
        FUZZ_CHECK(door_control.command_line_parsed == 1);
    }
    FUZZ_CHECK(door_control.link_kind == LINK_KIND_AUTO ||
               door_control.link_kind == LINK_KIND_HANDLE ||
               door_control.link_kind == LINK_KIND_CONNECT);
    if (door_control.config_file_name != nullptr) {
        // The name is one of the arguments, cut (never overrun) by its buffer.
        std::string name = door_control.config_file_name;
        FUZZ_CHECK(name.size() < 4096);
        bool found = false;
        for (size_t i = 1; i < arguments.size() && !found; ++i)
            found = arguments[i].compare(0, name.size(), name) == 0;
        FUZZ_CHECK(found);
    }
    return 0;
}
