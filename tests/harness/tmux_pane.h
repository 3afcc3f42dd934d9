// A program on a real terminal: one tmux pane of 80x25 on a private tmux server. The test types
// with send-keys and reads the screen with capture-pane, as a sysop at that terminal would.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TmuxPane {
  public:
    // Runs `command` (a shell command line) in a new pane; `available()` says whether tmux is
    // there at all.
    explicit TmuxPane(const std::string &command);
    ~TmuxPane();
    static bool available();
    bool started() const { return started_; }

    std::vector<std::string> screen() const;
    // The screen with its colours as SGR sequences (capture-pane -e).
    std::vector<std::string> coloured_screen() const;
    std::string row(int number) const; // 1-based; "" beyond the screen
    std::string dump() const;          // the whole screen, for failure messages
    // Waits, a bounded while (20 s), for the screen to satisfy `done`.
    bool wait_for(const std::function<bool(const std::vector<std::string> &)> &done) const;
    bool wait_for_text(const std::string &text) const; // anywhere on the screen
    bool wait_for_row(int number, const std::string &text) const;
    // tmux key names, as for send-keys ("M-c", "Escape", "C-]", "Enter") or literal text;
    // keys() says whether tmux took them.
    bool keys(const std::string &names) const;
    void text(const std::string &literal) const;
    // Whether a bell rang in the pane since it started.
    bool bell_rang() const;

  private:
    // tmux's output; `status` (when given) gets pclose's status.
    std::string run(const std::string &arguments, int *status = nullptr) const;
    std::string server_;
    bool started_ = false;
};
