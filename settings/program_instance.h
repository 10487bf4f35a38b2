#pragma once

#include <windows.h>

// The module every resource of the tool is looked up in; each program that
// links the tool's code sets it (the tool's entry from its instance handle).
extern HINSTANCE program_instance;
