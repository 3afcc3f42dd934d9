// Command-line options: what each option sets, the words options, the graphics rule, and the
// two ways the parser ends the program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "session/command_line.h"
#include "session/door_control.h"
#include "session/session_exit.h"
#include "session/supervise.h"
#include "tests/harness/session_harness.h"

namespace {

// Stands in for the real program exit: the code travels in the exception, so a parser that ends
// the program unwinds back to parse() below and the test process stays alive.
[[noreturn]] void throw_exit(int code) {
    throw SessionEnded{code};
}

// All tests work on the one global door_control. SetUp clears it once per test, so a test that
// parses several times either resets it again or deliberately builds on what the earlier parse
// left.
class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        door_control_reset();
        set_program_exit(throw_exit);
    }
    // Takes the throwing hook out again; left in place, it would throw SessionEnded into later
    // tests that have nothing to catch it.
    void TearDown() override { set_program_exit(nullptr); }

    // Parses "JXVoTe" followed by the arguments; returns the exit code, or -1.
    int parse(std::vector<std::string> arguments) {
        // The vector is taken by value because the parser is given writable char pointers into
        // these strings. They die when parse() returns, so whatever a test reads afterwards must
        // live in storage of its own.
        arguments.insert(arguments.begin(), "JXVoTe");
        // Collected only after the insert above, which may move the strings and leave earlier
        // pointers dangling.
        std::vector<char *> pointers;
        for (auto &argument : arguments)
            pointers.push_back(argument.data());
        // Mirrors the argv convention that argv[argc] is null; the count passed below leaves this
        // entry out.
        pointers.push_back(nullptr);
        try {
            parse_command_line(static_cast<int>(arguments.size()), pointers.data());
        } catch (const SessionEnded &ended) {
            return ended.code;
        }
        // Marks a normal return. Tests that ignore the result notice an early exit only through
        // fields that were not set.
        return -1;
    }
};

TEST_F(CommandLine, LocalModeInEverySpelling) {
    for (const char *option : {"/local", "-LOCAL", "-l", "-Local"}) {
        // Without this, local_mode set by the first spelling would let the remaining ones pass
        // unhandled.
        door_control_reset();
        EXPECT_EQ(parse({option}), -1);
        EXPECT_EQ(door_control.local_mode, 1) << option;
    }
}

TEST_F(CommandLine, PortAsComNameOrNumber) {
    struct Case {
        const char *value;
        int port;
    } cases[] = {{"COM2", 1},
                 {"com2", 1},
                 {"1", 1},
                 {"2", 2},
                 {"COM1", 0},
                 // Numbers beyond the long range: the 16-bit field takes the low bits, then
                 // COM1 counts as 0 (a signed overflow before the cut; the sanitizer build
                 // catches it).
                 {"COM-99999999999999999999999", -1},
                 {"COM99999999999999999999999", -2},
                 {"COM65537", 0}};
    // A COM name counts from one and is stored from zero, so COM2 gives 1, while a bare 2 stays 2.
    // For the huge names, a conversion held at the ends of long leaves low 16 bits of 0 or 0xFFFF;
    // read as signed these are 0 and -1, and taking one off gives -1 and -2. COM65537 has low bits
    // 1, hence 0.
    for (const Case &c : cases) {
        door_control_reset();
        parse({"-P", c.value});
        EXPECT_EQ(door_control.port, c.port) << c.value;
        EXPECT_EQ(door_control.port_given, 1);
    }
}

TEST_F(CommandLine, NumbersAndFields) {
    // One long line also checks how many words each option consumes: if -NOFOSSIL swallowed its
    // neighbour, no_fifo would stay unset.
    parse({"-B", "19200", "-N", "7", "-MAXTIME", "30", "-ADDRESS", "0x2F8", "-IRQ", "5",
           "-TIMELEFT", "45", "-SECURITY", "100", "-D", "/var/bbs/node7", "-NOFOSSIL", "-NOFIFO",
           "-SILENT"});
    EXPECT_EQ(door_control.bps, 19200u);
    EXPECT_EQ(door_control.rate_given, 1);
    EXPECT_EQ(door_control.node, 7);
    EXPECT_EQ(door_control.max_door_time, 30);
    EXPECT_EQ(door_control.port_address, 0x2F8);
    EXPECT_EQ(door_control.port_irq, 5);
    EXPECT_EQ(door_control.user_time_left, 45);
    EXPECT_EQ(door_control.user_security, 100);
    EXPECT_STREQ(door_control.drop_file_path, "/var/bbs/node7");
    EXPECT_EQ(door_control.no_fossil, 1);
    EXPECT_EQ(door_control.no_fifo, 1);
    EXPECT_EQ(door_control.silent_mode, 1);
}

// Minutes and the security level are held at the ends of their fields instead of wrapping.
TEST_F(CommandLine, NumbersBeyondTheirFieldsAreHeldAtItsEnds) {
    struct Case {
        const char *option;
        const char *value;
        long expected;
    };
    // The limits are those of a signed 16-bit field for -TIMELEFT and unsigned 16-bit fields for
    // the other two. Cut to 16 bits instead, 40000 minutes would turn into -25536, 70000 into 4464
    // and a security level of 65536 into 0.
    const Case cases[] = {
        {"-TIMELEFT", "40000", 32767},   {"-TIMELEFT", "32767", 32767},
        {"-TIMELEFT", "-40000", -32768}, {"-TIMELEFT", "99999999999999999999", 32767},
        {"-MAXTIME", "70000", 65535},    {"-MAXTIME", "-5", 0},
        {"-SECURITY", "65536", 65535},   {"-SECURITY", "255", 255},
    };
    for (const Case &c : cases) {
        door_control_reset();
        parse({c.option, c.value});
        // A long holds both -32768 and 65535, so signed and unsigned fields can share one
        // comparison.
        long got = strcmp(c.option, "-TIMELEFT") == 0  ? door_control.user_time_left
                   : strcmp(c.option, "-MAXTIME") == 0 ? door_control.max_door_time
                                                       : door_control.user_security;
        EXPECT_EQ(got, c.expected) << c.option << " " << c.value;
    }
}

TEST_F(CommandLine, HexAddressWithAndWithoutPrefix) {
    // The value is read as base 16 even without 0x; a decimal reading would stop at the F and give
    // 2.
    parse({"-ADDRESS", "2F8"});
    EXPECT_EQ(door_control.port_address, 0x2F8);
}

TEST_F(CommandLine, DefaultsOfAParsedCommandLine) {
    parse({});
    EXPECT_EQ(door_control.command_line_parsed, 1);
    EXPECT_EQ(door_control.user_ansi, 1);
    EXPECT_EQ(door_control.user_time_left, 60);
}

TEST_F(CommandLine, WordsUpToTheNextOption) {
    // The words are joined with a single blank, and the option that ends them is still carried
    // out.
    parse({"-USERNAME", "John", "Smith", "-L"});
    EXPECT_STREQ(door_control.user_name, "John Smith");
    EXPECT_EQ(door_control.local_mode, 1);
}

TEST_F(CommandLine, WordsCutToTheFieldAndTheRestIgnored) {
    // The name holds 35 characters: 26 letters, a blank and the first 8 letters of the second
    // word. "Tail" is dropped but still consumed as part of the name, so -N is found after it.
    parse({"-USERNAME", "Abcdefghijklmnopqrstuvwxyz", "Abcdefghijklmnop", "Tail", "-N", "3"});
    EXPECT_EQ(std::string(door_control.user_name), "Abcdefghijklmnopqrstuvwxyz Abcdefgh");
    EXPECT_EQ(door_control.node, 3);
    // Here the limit is 25 characters, which "Somewhere Far Beyond The " fills exactly, leaving no
    // room for "Hills".
    parse({"-LOCATION", "Somewhere", "Far", "Beyond", "The", "Hills"});
    // The last word that starts inside the field is cut at its edge, blank included.
    EXPECT_EQ(std::string(door_control.user_location), "Somewhere Far Beyond The ");
    parse({"-BBSNAME", "The", "Board"});
    EXPECT_STREQ(door_control.system_name, "The Board");
}

// A BBS may put the caller's own words on the command line: control bytes in them never
// reach the fields (and so never the log, the question file or another caller's screen);
// code page 437 bytes stay.
TEST_F(CommandLine, WordsLoseTheirControlBytes) {
    // Only the control bytes go; the printable rest of an escape sequence stays, as in "[2J". A
    // word made up of nothing but control bytes adds no extra blank, hence "AB C". The literal is
    // split before "B" because \x01B would be read as a single hex escape.
    struct Case {
        std::vector<std::string> words;
        std::string kept;
    } cases[] = {
        {{"EVIL\x1b[2J\x1b]0;pwned\x07"}, "EVIL[2J]0;pwned"},
        {{"A\x7f\x01"
          "B",
          "\x1b\x1b", "C\x9b\x85"},
         "AB C\x9b\x85"},
        {{"\r\nX\x00"}, "X"},
    };
    for (const auto &c : cases) {
        for (const char *option : {"-USERNAME", "-LOCATION", "-BBSNAME"}) {
            door_control_reset();
            std::vector<std::string> arguments = {option};
            arguments.insert(arguments.end(), c.words.begin(), c.words.end());
            parse(arguments);
            const std::string option_name = option;
            const char *field = option_name == "-USERNAME"   ? door_control.user_name
                                : option_name == "-LOCATION" ? door_control.user_location
                                                             : door_control.system_name;
            EXPECT_EQ(std::string(field), c.kept) << option;
        }
    }
}

TEST_F(CommandLine, WordsOptionFollowedByAnOptionEmptiesTheField) {
    // Filled beforehand so that an empty result proves the option cleared the field. With no word
    // at all after it, -USERNAME ends the program instead, as MissingParameterEndsWithCodeOne
    // shows.
    copy_text(door_control.user_name, "Earlier Name");
    EXPECT_EQ(parse({"-USERNAME", "-L"}), -1);
    EXPECT_STREQ(door_control.user_name, "");
    EXPECT_EQ(door_control.local_mode, 1) << "the option after it is handled normally";
}

TEST_F(CommandLine, GraphicsRule) {
    struct Case {
        std::vector<std::string> arguments;
        int ansi;
        int local;
    } cases[] = {
        {{"-G", "0"}, 0, 0}, {{"-G", "N"}, 0, 0}, {{"-G", "-L"}, 0, 0},
        {{"-G", "1"}, 1, 0}, {{"-G"}, 1, 0},      {{"-G", "1", "-L"}, 1, 1},
    };
    // The word after -G is taken as its parameter whatever it looks like: in "-G -L" the -L
    // switches graphics off and local mode stays 0. In "-G 1 -L" the 1 is the parameter, so -L
    // works. A final -G is no error and leaves graphics on.
    for (const Case &c : cases) {
        door_control_reset();
        parse(c.arguments);
        EXPECT_EQ(door_control.user_ansi, c.ansi) << c.arguments.size();
        EXPECT_EQ(door_control.local_mode, c.local);
    }
}

TEST_F(CommandLine, PersonalityTakesNoParameter) {
    // "Standard" is passed over as a stray word, so the parser still reaches -N.
    parse({"-PERSONALITY", "Standard", "-N", "4"});
    EXPECT_EQ(door_control.node, 4);
}

TEST_F(CommandLine, MissingParameterEndsWithCodeOne) {
    testing::internal::CaptureStdout();
    int code = parse({"-L", "-NODE"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "Missing parameter for option: -NODE\n");

    // Fetching the output ended the first capture, so the second message needs a new one.
    testing::internal::CaptureStdout();
    code = parse({"-USERNAME"});
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "Missing parameter for option: -USERNAME\n");
}

TEST_F(CommandLine, AParameterMayLookLikeAnOption) {
    // Unlike the words options, -D takes the next argument unconditionally, so -L becomes the path
    // and local mode stays off.
    parse({"-D", "-L"});
    EXPECT_STREQ(door_control.drop_file_path, "-L");
    EXPECT_EQ(door_control.local_mode, 0);
}

TEST_F(CommandLine, HelpPrintsHeadingAndTheDoorsText) {
    // The text's own leading line break is the only one expected between the heading and the first
    // line of help.
    door_control.help_text = "\nJaXL VoTe v3.0 \n\n-help  = this screen \n";
    testing::internal::CaptureStdout();
    // Help ends the program at once with code 1, so the -L behind it must have no effect.
    int code = parse({"-N", "2", "-?", "-L"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "AVALIABLE COMMAND LINE OPTIONS \nJaXL VoTe v3.0 \n\n-help  = this screen \n");
    EXPECT_EQ(door_control.local_mode, 0);
}

TEST_F(CommandLine, LinkOptions) {
    parse({"-HANDLE", "5", "-TELNET"});
    EXPECT_EQ(door_control.port_handle, 5);
    EXPECT_EQ(door_control.link_kind, LINK_KIND_HANDLE);
    EXPECT_EQ(door_control.link_telnet, 1);
    door_control_reset();
    parse({"-HANDLE", "65535"});
    EXPECT_EQ(door_control.port_handle, -1) << "16 bits, sign-extended";
    door_control_reset();
    parse({"-CONNECT", "2323", "-DROPINFO"});
    EXPECT_EQ(door_control.connect_port, 2323);
    EXPECT_EQ(door_control.link_kind, LINK_KIND_CONNECT);
    EXPECT_EQ(door_control.drop_info_only, 1);
}

TEST_F(CommandLine, CharacterSetOptionsTheLastWins) {
    EXPECT_EQ(door_control.charset_setting, CHARSET_CP437);
    parse({"-utf8"});
    EXPECT_EQ(door_control.charset_setting, CHARSET_UTF8);
    // There is no reset in between, so the setting is UTF-8 both before this parse and after its
    // first option; only the later /CP437 can bring it back.
    parse({"-UTF8", "/CP437"});
    EXPECT_EQ(door_control.charset_setting, CHARSET_CP437);
}

TEST_F(CommandLine, StrayWordsAndUnknownOptionsAreIgnored) {
    // An unknown option consumes nothing after it; otherwise -N would be lost and 9 would be a
    // stray word.
    EXPECT_EQ(parse({"word", "-FROBNICATE", "-N", "9"}), -1);
    EXPECT_EQ(door_control.node, 9);
}

TEST_F(CommandLine, ConfigOptionKeepsItsName) {
    parse({"-C", "other.cfg"});
    // Stops the test here on null, since the comparisons below read through the pointer. The name
    // is read after parse() has destroyed its arguments, so it cannot point into them.
    ASSERT_NE(door_control.config_file_name, nullptr);
    EXPECT_STREQ(door_control.config_file_name, "other.cfg");
    // -CFG sets the same name as -C, and 100 characters are cut to 79.
    parse({"-CFG", std::string(100, 'c')});
    EXPECT_EQ(std::string(door_control.config_file_name), std::string(79, 'c'));
}

TEST_F(CommandLine, FixedFieldsCutAtTheirLength) {
    // A single word longer than the field is cut as well, here from 50 characters to 39.
    parse({"-BBSNAME", std::string(50, 'b')});
    EXPECT_EQ(std::string(door_control.system_name), std::string(39, 'b'));
}

// The drop-file path is never cut: kept whole up to the longest path the system takes, and
// beyond that recorded as too long (start-up then refuses it) with nothing kept.
TEST_F(CommandLine, DropFilePathIsKeptWholeOrMarkedTooLong) {
    // PATH_MAX counts the terminating null, so PATH_MAX - 1 characters is the longest path kept
    // and PATH_MAX the first refused.
    struct Case {
        size_t length;
        bool kept;
    } cases[] = {{80, true}, {PATH_MAX - 1, true}, {PATH_MAX, false}, {3 * PATH_MAX, false}};
    for (const Case &c : cases) {
        door_control_reset();
        // The slash counts towards the length, so the path is exactly c.length characters long.
        const std::string path = "/" + std::string(c.length - 1, 'd');
        parse({"-D", path});
        if (c.kept) {
            EXPECT_EQ(std::string(door_control.drop_file_path), path) << c.length;
            EXPECT_EQ(door_control.drop_file_path_overlong, 0u);
        } else {
            EXPECT_STREQ(door_control.drop_file_path, "") << c.length;
            // The field records the full length of the refused path, not just a flag; 0 means the
            // path was kept.
            EXPECT_EQ(door_control.drop_file_path_overlong, c.length);
        }
    }
}

} // namespace
