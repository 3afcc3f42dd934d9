// Letting the caller's output go out before the session hangs up or hands the line to a shell.
#pragma once

#include <cstdint>

// In a remote session: until the outbound bytes are sent or the limit has passed, wait and
// run session_supervise.
void wait_output_drain(uint32_t time_limit_ms);
