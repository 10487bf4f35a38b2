// The tool's code looks its resources up in the running program; the tests
// link the same resources into themselves.
#include "program_instance.h"

HINSTANCE program_instance = GetModuleHandleA(nullptr);
