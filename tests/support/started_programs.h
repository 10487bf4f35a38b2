#pragma once

#include "child_process.h"

#include <windows.h>

// Waits until every program that process has started, and that still runs,
// has ended; false when one outlasts the wait. A test stopped in a program
// uses it to let what the program started so far finish first.
bool wait_for_programs_started_by(DWORD process_id, DWORD timeout_ms = default_timeout_ms);
