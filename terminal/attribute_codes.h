// The bytes that change the caller's terminal from one colour attribute to another: the
// fewest ANSI parameters that reach the new attribute, or the AVATAR attribute command. Pure:
// no I/O, no session state; the caller decides whether and where the bytes go.
#pragma once

#include <cstdint>
#include <string>

// The current attribute is unknown (after start-up or a clear screen).
constexpr uint16_t ATTRIBUTE_UNKNOWN = 0xFFFF;

// ANSI SGR sequence from `current` (ATTRIBUTE_UNKNOWN allowed) to `next`; empty when the
// terminal already shows `next`.
std::string ansi_attribute_codes(uint16_t current, uint8_t next);

// AVATAR attribute command (Ctrl-V Ctrl-A attribute); empty when `current` equals `next`.
std::string avatar_attribute_codes(uint16_t current, uint8_t next);
