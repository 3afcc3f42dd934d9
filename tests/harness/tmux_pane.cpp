// tmux driven through its command line: a private server per pane (-L), no configuration file.
#include "tests/harness/tmux_pane.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Together with the process id this gives each pane its own server name, so tests running side by
// side do not share a server.
std::atomic<int> panes{0};

// Makes the text one shell word. A single quote cannot stand inside single quotes, so the string
// is closed, an escaped quote added and the string reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string &text) {
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// A final newline ends the last line and starts no new one, while blank lines between are kept, so
// indexes still match screen rows.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

bool TmuxPane::available() {
    return system("command -v tmux >/dev/null 2>&1") == 0;
}

TmuxPane::TmuxPane(const std::string &command)
    : server_("jx_test_" + std::to_string(getpid()) + "_" + std::to_string(panes++)) {
    started_ = system(("tmux -L " + server_ + " -f /dev/null new-session -d -s pane -x 80 -y 25 " +
                       quoted(command) + " >/dev/null 2>&1")
                          .c_str()) == 0;
}

TmuxPane::~TmuxPane() {
    if (started_) run("kill-server");
}

// The arguments pass through a shell, so callers quote what needs it. Status stays -1 if the pipe
// cannot be opened; tmux's error text is discarded, so a failed command usually just gives empty
// output.
std::string TmuxPane::run(const std::string &arguments, int *status) const {
    std::string output;
    if (status != nullptr) *status = -1;
    FILE *pipe = popen(("tmux -L " + server_ + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    int result = pclose(pipe);
    if (status != nullptr) *status = result;
    return output;
}

std::vector<std::string> TmuxPane::screen() const {
    return lines_of(run("capture-pane -p -t pane"));
}

std::vector<std::string> TmuxPane::coloured_screen() const {
    return lines_of(run("capture-pane -e -p -t pane"));
}

std::string TmuxPane::row(int number) const {
    std::vector<std::string> rows = screen();
    // The capture may hold fewer rows than asked for, or none when tmux fails.
    return number >= 1 && number <= static_cast<int>(rows.size()) ? rows[number - 1] : "";
}

std::string TmuxPane::dump() const {
    std::string text;
    for (const std::string &line : screen())
        text += line + "\n";
    return text;
}

bool TmuxPane::wait_for(const std::function<bool(const std::vector<std::string> &)> &done) const {
    // 400 rounds of 50 ms make the 20 s; the time tmux takes for each capture comes on top.
    for (int round = 0; round < 400; ++round) {
        if (done(screen())) return true;
        usleep(50 * 1000);
    }
    return false;
}

bool TmuxPane::wait_for_text(const std::string &text) const {
    return wait_for([&](const std::vector<std::string> &rows) {
        for (const std::string &row : rows)
            if (row.find(text) != std::string::npos) return true;
        return false;
    });
}

bool TmuxPane::wait_for_row(int number, const std::string &text) const {
    return wait_for([&](const std::vector<std::string> &rows) {
        // A row outside the capture counts as not matching yet, so the wait goes on.
        return number >= 1 && number <= static_cast<int>(rows.size()) &&
               rows[number - 1].find(text) != std::string::npos;
    });
}

bool TmuxPane::keys(const std::string &names) const {
    int status = -1;
    // Left unquoted so that the shell splits several key names into separate arguments.
    run("send-keys -t pane " + names, &status);
    return status == 0;
}

void TmuxPane::text(const std::string &literal) const {
    // With -l tmux looks up no key names: "Enter" is typed as five letters.
    run("send-keys -l -t pane " + quoted(literal));
}

bool TmuxPane::bell_rang() const {
    // The quotes keep the shell from reading # as the start of a comment.
    return run("display -p -t pane '#{window_bell_flag}'").find('1') != std::string::npos;
}
