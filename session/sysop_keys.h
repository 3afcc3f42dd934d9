// The sysop's keys, handled by supervision as they arrive from the local keyboard.
#pragma once

#include <cstdint>

// Acts on one local key (a PC key code): a sysop key does its work, any other key is queued.
void handle_local_key(uint16_t key);
// Starts the chat the sysop asked for while a door hook was running, once it has returned.
void take_pending_chat();
