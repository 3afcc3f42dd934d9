// The interview, step by step: screens, questions and the lines of the
// configuration file, in the order the door's file layout needs. Each comment
// block of the file starts with a line end and each keyword line ends
// without one, so the blocks join into whole lines.
#include "interview.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace jxcfg {

namespace {

// Thrown when input ends before the interview is over.
struct InputEnded {};

// What an answer that the door reads as a number may be: blank (it stays blank), decimal
// digits, the serial port also as "COM" and digits (the door skips the word), the port address
// in hexadecimal with an optional "0x".
enum class NumberKind { decimal, serial_port, hexadecimal };

bool all_of(std::string_view text, bool hex) {
    if (text.empty()) return false;
    for (char c : text) {
        bool digit = c >= '0' && c <= '9';
        bool hex_letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(hex && hex_letter)) return false;
    }
    return true;
}

// The answer without the blanks around it.
std::string_view trimmed(std::string_view answer) {
    while (!answer.empty() && answer.front() == ' ')
        answer.remove_prefix(1);
    while (!answer.empty() && answer.back() == ' ')
        answer.remove_suffix(1);
    return answer;
}

// Whether a trimmed answer reads as a number of its kind.
bool is_number_answer(std::string_view answer, NumberKind kind) {
    if (answer.empty()) return true;
    auto starts_with = [&answer](std::string_view head) {
        if (answer.size() <= head.size()) return false;
        for (size_t i = 0; i < head.size(); ++i)
            if ((answer[i] | 0x20) != head[i]) return false;
        return true;
    };
    switch (kind) {
    case NumberKind::decimal:
        return all_of(answer, false);
    case NumberKind::serial_port:
        return all_of(answer, false) || (starts_with("com") && all_of(answer.substr(3), false));
    case NumberKind::hexadecimal:
        return all_of(answer, true) || (starts_with("0x") && all_of(answer.substr(2), true));
    }
    return false;
}

// The letter has to be passed in lower case, since the capital is found by arithmetic: 'y' is 121,
// less 97 plus 65 gives 89, which is 'Y'. Any other key, Enter included, matches neither form.
bool is_key(unsigned char key, char letter) {
    return key == static_cast<unsigned char>(letter) ||
           key == static_cast<unsigned char>(letter - 'a' + 'A');
}

class Interview {
  public:
    explicit Interview(Console &console) : console_(console) {}
    ~Interview() {
        // finish() and the InputEnded handler close the file themselves and set the pointer to
        // null, so this closes it only when run() is left some other way, such as by another
        // exception.
        if (file_) std::fclose(file_);
    }

    int run();

  private:
    void say(std::string_view text) { console_.write(text); }
    // Unlike say(), which uses the current text colour throughout, this lets prompt_pieces() split
    // the text into pieces with their own colours; write_pieces() then goes back to the text
    // colour.
    void say_pieces(std::string_view text) { console_.write_pieces(prompt_pieces(text)); }
    void say_rule_line();

    void save_so_far();
    std::string ask_line(std::string_view prompt);
    // A line that must read as a number (or stay blank): asked again, with the reason, until
    // it does; the blanks around it go.
    std::string ask_number(std::string_view prompt, NumberKind kind = NumberKind::decimal);
    unsigned char ask_key(std::string_view prompt);

    void put(std::string_view text) { std::fwrite(text.data(), 1, text.size(), file_); }
    void put_value(std::string_view keyword_template, std::string_view value) {
        put(keyword_template);
        put(value);
    }
    // A setting's line. A blank answer writes the keyword commented out (";LogFileName"):
    // the door reads an empty value as a value, so a blank line would log to DOOR.LOG, empty
    // the sysop's and the BBS's names the drop file gives, ring a page for no seconds and
    // override the command line's -MAXTIME and -P. Commented out, the door keeps its default
    // and what the BBS hands it, and the line stays in the file for the sysop to fill in.
    void put_setting(std::string_view keyword_template, std::string_view value) {
        if (!value.empty()) return put_value(keyword_template, value);
        std::string_view keyword = keyword_template.substr(0, keyword_template.find(' '));
        put(";");
        put(keyword);
    }

    void opening_screen();
    int open_file(const std::string &node);
    int fail(const std::string &what, int error);
    void paging_hours();
    void colour_screen();
    void hardware_screen();
    int finish();

    // Held by reference, so the console has to outlive the interview.
    Console &console_;
    std::string file_name_;
    // Null means that no file is open: before open_file() succeeds and again after the file is
    // closed. The destructor, save_so_far() and the InputEnded handler rely on that.
    std::FILE *file_ = nullptr;
};

// Everything answered so far is written out before each question waits, so
// a program stopped at a question (the break key) leaves the file as far as
// the interview got.
void Interview::save_so_far() {
    // The names, the node number and the overwrite question are asked before the file exists, so a
    // null pointer is normal here. A failed flush sets the stream's error flag, which finish()
    // picks up.
    if (file_) std::fflush(file_);
}

// Saves, sets the mode, queues the prompt and then reads. The prompt reaches the screen through
// the flush that read_line() does before each byte. A blank line comes back as an empty string;
// only the end of input throws, and run() catches that.
std::string Interview::ask_line(std::string_view prompt) {
    save_so_far();
    console_.expect_line();
    say_pieces(prompt);
    auto line = console_.read_line(MAX_ANSWER);
    if (!line) throw InputEnded{};
    return *line;
}

std::string Interview::ask_number(std::string_view prompt, NumberKind kind) {
    for (;;) {
        std::string answer(trimmed(ask_line(prompt)));
        if (is_number_answer(answer, kind)) return answer;
        say("\n");
        say_pieces(kind == NumberKind::hexadecimal
                       ? "Not a number: type hex digits (like 3F8), or leave it blank."
                       : "Not a number: type digits, or leave it blank.");
        say("\n");
    }
}

// The key is not echoed, so the cursor stays on the prompt line and callers print two line ends to
// leave a blank line. After ask_line() a terminal has already echoed the Enter, so one is enough
// there.
unsigned char Interview::ask_key(std::string_view prompt) {
    save_so_far();
    console_.expect_key();
    say_pieces(prompt);
    auto key = console_.read_key_no_echo();
    if (!key) throw InputEnded{};
    return *key;
}

void Interview::say_rule_line() {
    console_.write_pieces(rule_line_pieces());
    // The rule is exactly 80 wide; on an 80-column screen the next text
    // starts on the following line by itself. A terminal may be wider, so
    // end the line: after a full 80-column line the cursor waits at the
    // margin and CR LF lands on the same next line.
    say("\n");
}

void Interview::opening_screen() {
    // Set before the screen is drawn, so that the terminal itself does not echo keys pressed while
    // it appears.
    console_.expect_key();
    console_.clear_screen();
    say("\nJaXL VoTe 3.0 Release 1");
    say("\nFirst public release...");
    say("\n\n\nJxVcFg v1.0");
    say("\nJaXL VoTe 3.0 Config Program");
    say("\n\n\nP.S. Stuff in parenthesis (like this) is NOT the default");
    say("\nchoices.  If you leave things blank, they WILL stay blank");
    say("\n\n\n\nPress [ENTER] to start...");
    for (;;) {
        auto key = console_.read_key_echo();
        if (!key) throw InputEnded{};
        if (*key == '\r' || *key == '\n') return;
        // Every other key is taken back at once; only printable keys were
        // echoed, so only those need erasing.
        if (*key >= 0x20 && *key < 0x7f) {
            // With 'a' typed, the cursor goes back onto it, writes it again, goes back, blanks it
            // and goes back once more, ending in the column where it stood before the key.
            std::string erase = "\b";
            erase.push_back(static_cast<char>(*key));
            erase.append("\b \b");
            say(erase);
        }
    }
}

// The error number comes in as an argument because the console calls made here could change errno
// before strerror() reads it. The message is only queued; the console's next flush, at the latest
// in its destructor, shows it.
int Interview::fail(const std::string &what, int error) {
    console_.set_colour(LIGHT_GREY);
    say("\n\nUnable to " + what + " the config file " + file_name_ + ": " + std::strerror(error) +
        "\n");
    return EXIT_FILE_FAILED;
}

// Checks for an existing file, asks before overwriting it, then creates the
// file. Returns 0 to go on, otherwise the exit code.
int Interview::open_file(const std::string &node) {
    // Node "1" gives jxv1.cfg and a blank node gives jxv.cfg. The name is set before the checks
    // below because fail() prints it. A NUL is refused as well, since c_str() would end the name
    // there.
    file_name_ = "jxv" + node + ".cfg";
    // The file belongs in the current directory: a node answer holding a
    // slash would put it somewhere else.
    if (node.find('/') != std::string::npos || node.find('\0') != std::string::npos)
        return fail("create", EINVAL);

    // A file that exists but cannot be read is still a file to ask about.
    int existing = ::open(file_name_.c_str(), O_RDONLY | O_CLOEXEC);
    // errno means something only when open() failed, and the short circuit reads it only then. A
    // file refused for lack of permission therefore counts as existing while the descriptor is -1,
    // which is why both closes below test it first.
    bool exists = existing >= 0 || errno != ENOENT;
    if (exists) {
        say("\n\n");
        say_pieces("The config for this node ALREADY exists!");
        say("\n");
        unsigned char key = ask_key("Continue (y/N)? ");
        if (is_key(key, 'n')) {
            say("\n\n");
            say_pieces("Quitting...");
            say("\n");
            if (existing >= 0) ::close(existing);
            // wait_ms() flushes first, so the message is on the screen for the whole second before
            // clear_screen() removes it.
            console_.wait_ms(1000);
            console_.set_colour(LIGHT_GREY);
            console_.clear_screen();
            return EXIT_NOT_OVERWRITTEN;
        }
        if (existing >= 0) ::close(existing);
        console_.set_colour(GREEN);
        console_.clear_screen();
    }

    console_.set_colour(LIGHT_GREEN);
    // Mode "w" empties an existing file at once, so this has to come after the overwrite question.
    // The "e" closes the descriptor on exec.
    file_ = std::fopen(file_name_.c_str(), "we");
    if (!file_) return fail("create", errno);
    // The last ";" has no line end; the drop file block that follows supplies it.
    put("; JaXL VoTe v3.0 by ZyNTHaX\n;\n;\n;");
    return 0;
}

void Interview::paging_hours() {
    console_.set_colour(GREEN);
    console_.clear_screen();
    console_.set_colour(LIGHT_GREEN);
    say("\n");
    say_pieces("Sysop Paging Hours");
    say("\n");
    say_rule_line();
    say_pieces("Format: (Start Time: 9:00) (End Time: 22:00) ");
    say("\n\n");

    static const char *const prompts[14] = {
        "Sunday Start Time   : ", "Sunday End Time     : ", "Monday Start Time   : ",
        "Monday End Time     : ", "Tuesday Start Time  : ", "Tuesday End Time    : ",
        "Wednesday Start Time: ", "Wednesday End Time  : ", "Thursday Start Time : ",
        "Thursday End Time   : ", "Friday Start Time   : ", "Friday End Time     : ",
        "Saturday Start Time : ", "Saturday End Time   : ",
    };
    static const char *const keywords[7] = {
        "SundayPagingHours          ", "MondayPagingHours          ", "TuesdayPagingHours         ",
        "WednesdayPagingHours       ", "ThursdayPagingHours        ", "FridayPagingHours          ",
        "SaturdayPagingHours        ",
    };
    std::string times[14];
    for (int i = 0; i < 14; ++i)
        times[i] = ask_line(prompts[i]);

    put("\n;\n;\n; Sysop Paging Hours\n");
    for (int day = 0; day < 7; ++day) {
        put_value(keywords[day], times[2 * day]);
        put_value("          ", times[2 * day + 1]);
        put("\n");
    }

    say("\n");
    std::string beeps = ask_number("Number of beeps (5) ? ");
    put(";\n;\n; Number of beeps\n");
    put_setting("PageDuration     ", beeps);
    console_.set_colour(GREEN);
    console_.clear_screen();
    console_.set_colour(LIGHT_GREEN);
}

void Interview::colour_screen() {
    console_.set_colour(GREEN);
    console_.clear_screen();
    say_pieces("Door Color Configz");
    say("\n");
    say_rule_line();
    Pieces format = prompt_pieces("Format");
    format.insert(format.end(), {{DARK_GREY, ": {"},
                                 {LIGHT_GREEN, "Bright"},
                                 {DARK_GREY, "} {"},
                                 {LIGHT_GREEN | BLINK, "Flashing"},
                                 {DARK_GREY, "} {"},
                                 {LIGHT_GREEN, "Foreground color"},
                                 {DARK_GREY, "}"},
                                 {LIGHT_GREEN, " on"},
                                 {DARK_GREY, " {"},
                                 {LIGHT_GREEN, "Background Color"},
                                 {DARK_GREY, "}"}});
    console_.write_pieces(format);
    say("\n\n");
    Pieces colours = prompt_pieces("Colors are");
    colours.push_back({DARK_GREY, ": Black"});
    console_.write_pieces(colours);
    say("\n");

    static const struct {
        int colour;
        const char *text;
    } lines[] = {
        {BLUE, "            Blue"},
        {GREEN, "            Green"},
        {CYAN, "            Cyan"},
        {RED, "            Red"},
        {MAGENTA, "            Magenta"},
        {BROWN, "            Yellow / Brown"},
        {LIGHT_GREY, "            White / Grey "},
    };
    for (const auto &line : lines) {
        console_.set_colour(line.colour);
        say(line.text);
        say(line.colour == LIGHT_GREY ? "\n\n\n" : "\n");
    }

    std::string user = ask_line("Chat User Color (Bright white on black)   : ");
    say("\n");
    std::string sysop = ask_line("Chat SysOp Color (Magenta on black)       : ");
    say("\n");
    std::string page = ask_line("Page Prompt Color (Bright white on black) : ");
    put("\n;\n;\n; Door color options\n");
    put_setting("ChatUserColour     ", user);
    put("\n");
    put_setting("ChatSysopColour    ", sysop);
    put("\n");
    put_setting("PagePromptColour   ", page);
}

void Interview::hardware_screen() {
    console_.set_colour(GREEN);
    console_.clear_screen();
    say("\n");
    if (is_key(ask_key("Do you want to enable memory swapping? (Y/n)? "), 'n'))
        put("\n;\n;\n; Memory Swapping Stuff\nSwappingNoEMS\nSwappingDisable");
    say("\n\n");

    if (is_key(ask_key("Modem speed locked? (Y/n)? "), 'y')) {
        say("\n\n");
        std::string speed = ask_number("Locked Modem Speed (38400) : ");
        say("\n");
        std::string port = ask_number("Serial Port (0-3) : ", NumberKind::serial_port);
        put("\n;\n;\n; Serial Port options\n");
        put_setting("LockedBPS     ", speed);
        put("\n");
        put_setting("SerialPort    ", port);
    } else {
        say("\n\n");
        std::string port = ask_number("Serial Port (0-3) : ", NumberKind::serial_port);
        put("\n;\n;\n; Serial Port options\n");
        put_setting("SerialPort     ", port);
    }
    say("\n");

    if (is_key(ask_key("Do you have a FOSSIL driver loaded? (Y/n)? "), 'n'))
        put("\n;\n;\n; Fossil driver stuff\nNoFossil");
    say("\n\n");

    std::string address =
        ask_number("Enter Port Address (2E8, 3F8, etc...) : ", NumberKind::hexadecimal);
    put("\n;\n;\n; Port address\n");
    put_setting("PortAddress     ", address);
    say("\n");
    std::string irq = ask_number("Enter Port IRQ (2, 3, 4, etc...) : ");
    put("\n;\n;\n; Port IRQ\n");
    put_setting("PortIRQ     ", irq);
    say("\n");

    std::string receive = ask_number("Receive Buffer (4096) : ");
    say("\n");
    std::string transmit = ask_number("Transmit Buffer (2048) : ");
    put("\n;\n;\n; Serial I/O buffer sizes\n");
    put_setting("ReceiveBuffer     ", receive);
    put("\n");
    put_setting("TransmitBuffer    ", transmit);
    say("\n");

    if (is_key(ask_key("Do you have FIFO buffers? (Y/n)? "), 'n')) {
        put("\n;\n;\n; FIFO Stuff\nNoFIFO");
    } else {
        say("\n\n");
        std::string trigger = ask_number("What is your FIFO triggersize (4, 8, etc...)? ");
        put("\n;\n;\n; FIFO Stuff\n");
        put_setting("FIFOTriggerSize     ", trigger);
    }
}

int Interview::finish() {
    put("\n;\n;-------------------------------------");
    // The last line ends like every other, so that a line added by hand starts a line.
    put("-------------------------------------------\n");
    bool failed = std::ferror(file_) != 0;
    int error = errno;
    if (std::fclose(file_) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    file_ = nullptr;
    if (failed) return fail("write", error);
    say("\n\n\n");
    say_pieces("Quitting...");
    say("\n");
    console_.wait_ms(1000);
    console_.set_colour(LIGHT_GREY);
    console_.clear_screen();
    return EXIT_DONE;
}

int Interview::run() {
    try {
        opening_screen();

        console_.set_colour(LIGHT_GREEN);
        console_.clear_screen();
        say("\n");
        std::string sysop_name = ask_line("Sysop name: ");
        say("\n");
        std::string bbs_name = ask_line("BBS name  : ");
        say("\n");
        // The node names the file and is the door's node number: digits or nothing.
        std::string node = ask_number("Node #    : ");

        if (int code = open_file(node); code != 0) return code;

        say("\n");
        std::string drop_dir = ask_line("Drop file location (C:\\ZeNoRBiX\\Door ) : ");
        say("\n");
        std::string drop_name = ask_line("Drop file name (door.sys, chain.txt, etc..) : ");
        // Directory and name join with "/" here; a blank directory gives the
        // root directory. Both left blank: no BBSDir line at all, so that the
        // door's -D (which BBSDir would win over) and its search decide.
        if (!drop_dir.empty() || !drop_name.empty()) {
            put("\n; Location of drop file (including filename)\n");
            put_setting("BBSDir          ", drop_dir + "/" + drop_name);
        }

        say("\n");
        std::string door_dir = ask_line("Door directory (C:\\ZeNoRBiX\\Door\\JaXL) : ");
        put("\n;\n;\n; Location of door's filez\n");
        put_setting("DoorDir         ", door_dir);

        say("\n");
        if (is_key(ask_key("Is this config for local node ONLY? (y/N)? "), 'y'))
            put("\n;\n;\n; Local Mode\nLocalMode");
        say("\n\n");

        put("\n;\n;\n; Log file name\n");
        std::string log_name = ask_line("Log file name (jxv30.log) : ");
        put_setting("LogFileName           ", log_name);
        say("\n");

        if (is_key(ask_key("Enable or Disable logging? (E/d)? "), 'd'))
            put("\n;\n;\n; Disabled Logging\nDisableLogging");
        say("\n\n");
        // A blank node: no Node line, which would give node 0 and win over the -N that a
        // configuration file shared by every node leaves the node to.
        if (node.empty()) {
            put("\n;\n;\n; Node Number: none here, the door's -N gives it");
        } else {
            put("\n;\n;\n; Node Number\n");
            put_setting("Node     ", node);
        }

        if (is_key(ask_key("Do you want to specfy special SysOp paging times? (Y/n)? "), 'y')) {
            paging_hours();
        } else {
            say("\n\n");
            std::string beeps = ask_number("Number of beeps (5) ? ");
            // Starts with ";" rather than a line end: it follows the node
            // line directly, which the door reads as a comment.
            put(";\n;\n; Number of beeps\n");
            put_setting("PageDuration     ", beeps);
        }

        say("\n");
        std::string max_time = ask_number("Maximum Door Time (25) : ");
        put("\n;\n;\n; Maximum Time permitted to access the door\n");
        put_setting("MaximumDoorTime     ", max_time);
        say("\n");
        std::string timeout = ask_number("Inactivity Timeout (200) : ");
        put("\n;\n;\n; Inactivity Timeout\n");
        put_setting("InactivityTimeout     ", timeout);
        put("\n;\n;\n; Sysop Name\n");
        put_setting("SysopName     ", sysop_name);
        put("\n;\n;\n; BBS name\n");
        put_setting("SystemName    ", bbs_name);

        say("\n");
        if (is_key(ask_key("Know callers by their BBS alias? (y/N)? "), 'y'))
            put("\n;\n;\n; Callers known by the alias the drop file gives\nUseAlias      Yes");

        colour_screen();
        hardware_screen();
        return finish();
    } catch (const InputEnded &) {
        console_.set_colour(LIGHT_GREY);
        if (file_) {
            std::fclose(file_);
            file_ = nullptr;
            say("\n\nInput ended before the interview was finished; " + file_name_ +
                " is incomplete.\n");
        } else {
            say("\n\nInput ended before the interview was finished.\n");
        }
        return EXIT_INPUT_ENDED;
    }
}

} // namespace

// The return value is the exit code: done, not overwritten, file failed or input ended. The file
// is closed by the time this returns, but the console may still hold text to flush.
int run_interview(Console &console) {
    Interview interview(console);
    return interview.run();
}

} // namespace jxcfg
