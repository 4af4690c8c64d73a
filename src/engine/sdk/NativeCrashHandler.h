#pragma once
// The native crash handler: on SIGSEGV, SIGABRT, SIGBUS, SIGFPE or SIGILL it appends one crash
// report (the signal and a backtrace of the crashing thread) to a crash-reports file in the line
// format of FileCrashReporter, with "uncaught" set, then lets the signal's default action end the
// process, so the exit status stays that of a crash. The next start reads the report back with the
// others.
//
// The handler only makes system calls that are safe in a signal handler: the file path and every
// buffer are prepared by Install, nothing is allocated, and it runs on an alternate signal stack
// (that of the thread that called Install) so that an overflow of that thread's stack is reported
// too; other threads report every other crash. Frame names come from the symbol tables, not
// demangled (demangling allocates).
//
// Thread: Install runs on the main thread at start-up, before the crashes it should report.

#include <string>

namespace kestrel {

class NativeCrashHandler {
public:
    /// Installs the handler (again: only the file changes). Throws std::invalid_argument for an
    /// empty or overlong path and std::system_error when the signals cannot be hooked.
    static void Install(const std::string& reportFile);
    /// The termination in progress is already reported (the uncaught-exception handler): the abort
    /// that follows writes no second report.
    static void NoteTerminationReported();
    static bool installed();
};

}  // namespace kestrel
