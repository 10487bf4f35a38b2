#pragma once

#include "call_trace.h"

// What Windows 95, 98 and Me refuse of the calls a program makes, where the
// Wine that tells a program it runs on Windows 98 still accepts them. Held
// to these rules (ChildProcess::start_as_on_windows), each program's own call
// that breaks one fails there as those systems fail it, and the refusal is
// told on stderr, naming the program, the call and the rule.
CallRules windows98_rules();
