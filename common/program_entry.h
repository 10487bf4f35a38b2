#pragma once

#include <windows.h>

// What a program does, given its module; the result is its exit code. Called
// from the programs' own entry point (program_entry.cpp).
int run_program(HINSTANCE instance);
