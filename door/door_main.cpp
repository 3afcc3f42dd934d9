// The door's entry routine: configures the kit's session in a fixed order, starts it, finds the
// caller's record and runs the main menu. Also the -reset dialogue and the vote count logged at
// exit. The door's settings are in door/settings.cpp, the menu itself in door/menu.cpp.
#include "door/door_main.h"

#include <malloc.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "door/data_files.h"
#include "door/menu.h"
#include "door/notices.h"
#include "session/command_line.h"
#include "session/config_file.h"
#include "session/door_control.h"
#include "session/input.h"
#include "session/log.h"
#include "session/output.h"
#include "session/session_exit.h"
#include "session/start.h"
#include "session/supervise.h"
#include "session/system_log.h"

namespace {

const char HELP_TEXT[] = "\nJaXL VoTe v3.0 \n\n-help  = this screen \n-local = local mode \n"
                         "-reset = resets the door files \n\n";

// The configuration file name: the first argument kept whole (paths are longer than 9
// characters), "JXV30.CFG" without one.
std::string config_file_name = "JXV30.CFG";

} // namespace

void log_votes_on_exit() {
    char line[80];
    snprintf(line, sizeof line, "User has voted on %d question(s)",
             door_settings.votes_this_session);
    write_log(line);
}

void reset_dialogue() {
    // A reset needs no caller and no drop file: the sysop answers on the terminal the door runs
    // on, with no login first.
    door_control.local_mode = 1;
    door_control.options |= OPTION_NO_LOCAL_LOGIN;
    clear_screen();
    print_formatted(
        "\n\r`bright white`A`grey`r`bright black`e `bright white`y`grey`o`bright black`u "
        "`bright white`s`grey`u`bright black`re `bright white`y`grey`o`bright black`u "
        "`bright white`w`grey`a`bright black`nt `bright white`t`grey`o "
        "`bright white`r`grey`es`bright black`et `bright white`t`grey`h`bright black`e "
        "`bright white`d`grey`o`bright black`or`grey`? ");
    if (get_answer("YN") == 'Y') {
        // The files the door actually uses, by their exact names; a missing file is no error.
        unlink(USER_FILE_NAME);
        unlink(QUESTION_FILE_NAME);
        print_formatted("\n\r\n\r`bright white`G`grey`a`bright black`me "
                        "`bright white`R`grey`es`bright black`et\n\r\n\r");
        pause_for_enter();
        program_exit(3);
    }
    print_formatted("\n\r\n\r`bright white`G`grey`a`bright black`me `flashing bright white`NOT "
                    "`bright white`r`grey`es`bright black`et\n\r\n\r");
    pause_for_enter();
    program_exit(5);
}

int door_main(int argument_count, char **arguments) {
    config_file_name = "JXV30.CFG";
    // The name the sysop looks for in the system log (journalctl -t JXVoTe), in place before the
    // command line can fail.
    set_system_log_ident("JXVoTe");
    door_control.help_text = HELP_TEXT;
    parse_command_line(argument_count, arguments);

    if (argument_count > 1 && arguments[1] != nullptr) {
        config_file_name = arguments[1];
        if (strcmp(arguments[1], "-reset") == 0) reset_dialogue();
    }

    door_control.before_start_hook = nullptr;
    door_control.config_file_reader = read_config_file;
    door_control.config_file_name = config_file_name.c_str();
    door_control.custom_keyword_handler = handle_custom_keyword;
    door_control.log_open_hook = log_open;
    copy_text(door_control.log_file_name, "JXV30.LOG");
    copy_text(door_control.program_name, "JXVoTe v3.0");
    door_control.before_exit_hook = log_votes_on_exit;

    session_start();

    door_control.text_before_shell = "\n\rSysOp Shelled...Hold on a minute...\n\r";
    door_control.text_after_shell = "\n\rPress [?] to continue...\n\r";
    door_control.text_chat_ended = "\n\rChat mode ended...[?] to continue, [Q] to quit...\n\r";

    if (!find_or_create_user()) {
        print_formatted("Unable to access user file. File may be locked or full.\n\r");
        pause_for_enter();
        session_exit(1, false);
    }

    // Start-up is over: the heap pages its reading used (drop file, configuration, directory
    // scans, the user file) go back to the system instead of staying with the node all call.
    malloc_trim(0);
    return main_menu_loop();
}
