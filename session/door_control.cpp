// The one static session record and its program-start state.
#include "session/door_control.h"

#include <cstring>

DoorControl door_control = [] {
    DoorControl record{};
    // Zero would be a valid status page, so the value for none has to be set by hand, here and in
    // door_control_reset().
    record.status_page = 8;
    return record;
}();

void door_control_reset() {
    door_control = DoorControl{};
    door_control.status_page = 8;
}

const char *caller_name() {
    const DoorControl &d = door_control;
    return d.use_alias && d.user_alias[0] != '\0' ? d.user_alias : d.user_name;
}

void copy_text(char *field, size_t size, const char *text) {
    if (size == 0) return;
    if (text == nullptr) text = "";
    size_t length = strnlen(text, size - 1);
    // memmove allows `text` to overlap the field.
    memmove(field, text, length);
    field[length] = '\0';
}

void set_drop_file_path(const char *path) {
    DoorControl &d = door_control;
    if (path == nullptr) path = "";
    size_t length = strlen(path);
    // A path of exactly the field's size is refused too, as its terminator would not fit.
    if (length >= sizeof d.drop_file_path) {
        d.drop_file_path[0] = '\0';
        d.drop_file_path_overlong = length;
        return;
    }
    memcpy(d.drop_file_path, path, length + 1);
    // A path that fits cancels an earlier refusal.
    d.drop_file_path_overlong = 0;
}
