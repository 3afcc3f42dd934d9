// Keys for the door: the next key, one key out of a set, a line of text.
#pragma once

#include <cstdint>

char get_key(bool wait);
char get_answer(const char *set);
void input_line(char *buffer, int16_t maximum_length, uint8_t lowest, uint8_t highest);
void clear_input_buffer();
void queue_key(char character, bool from_remote);
