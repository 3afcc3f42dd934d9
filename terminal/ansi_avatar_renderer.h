// The local ANSI and AVATAR renderer: shows text holding ANSI X3.64 cursor and colour
// sequences and AVATAR/0+ codes on the local console as the caller's terminal would show it.
// It is a state machine written as tables (one per parser state); its state lives in the
// record below and is kept between calls, so a sequence split anywhere renders the same as
// one that arrives whole. It draws through the console operations of terminal/console.h and
// owns no screen. Every sequence is bounded: parameters and arguments have fixed room, and an
// overlong sequence is dropped, never written past a buffer.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int ANSI_MAX_PARAMETERS = 10;
constexpr int ANSI_MAX_PARAMETER_LENGTH = 3;
constexpr int AVATAR_MAX_ARGUMENTS = 1 + 255 + 1; // pattern repeat: length, pattern, count

struct AnsiAvatarRenderer {
    uint8_t state = 0; // RendererState of the .cpp
    // ANSI parameters as text ("12", "?9"), up to ten of up to three characters.
    char parameters[ANSI_MAX_PARAMETERS][ANSI_MAX_PARAMETER_LENGTH + 1] = {};
    uint8_t parameter_count = 0;
    // AVATAR: the command byte and the argument bytes gathered for it.
    uint8_t command = 0;
    uint8_t arguments[AVATAR_MAX_ARGUMENTS] = {};
    uint16_t argument_count = 0;
    uint16_t arguments_needed = 0;
    bool insert_mode = false;
    // ESC [ s / ESC [ u: the saved cursor, relative to the window.
    int saved_column = 1;
    int saved_row = 1;
};

// Renders bytes on the local console. `attribute_applied` (may be null) is called with the
// resulting attribute after every colour code.
void render_ansi_avatar(AnsiAvatarRenderer &renderer, const uint8_t *bytes, size_t count,
                        void (*attribute_applied)(uint8_t));
