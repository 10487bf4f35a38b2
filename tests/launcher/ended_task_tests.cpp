// A launcher ended as a task while its debugger writes into it, as the sweep
// ends a dialog that no longer closes while it fails the dialog's calls: the
// program is ended between the debugger's events, and the debugger ends
// with it. Ended in the middle of a write, the debugger waited for ever
// under Wine 10 (within ten rounds here), and the sweep state with it.
#include "sample_installation.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

TEST(EndedTask, AProgramEndedWhileItsDebuggerWritesIntoItEndsWithItsDebugger)
{
    constexpr int rounds = 40;
    for (int round = 1; round <= rounds; ++round) {
        const SampleInstallation installation;
        installation.put("RVX_SSE.DLL", LibraryBytes::accepts_a);
        auto in_the_call = std::make_shared<ScopedHandle>(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        const StopAt at_copy{"kernel32.dll", "CopyFileA", [in_the_call](StoppedCall& call) {
                                 SetEvent(in_the_call->get());
                                 // The first bytes of the build's path written
                                 // back as they are, again and again, while the
                                 // test ends the program; then the copy fails.
                                 const DWORD start = GetTickCount();
                                 while (GetTickCount() - start < 300)
                                     call.set_pointed_value(0, call.pointed_value(0));
                                 call.return_now(FALSE, ERROR_DISK_FULL, 3);
                             }};
        auto launcher = std::make_shared<ChildProcess>();
        ASSERT_TRUE(launcher->start_debugged(installation.launcher_command(), installation.path(), {at_copy}))
            << launcher->failure();
        ASSERT_EQ(WaitForSingleObject(in_the_call->get(), stretched(default_timeout_ms)), WAIT_OBJECT_0)
            << "round " << round << ": the launcher never copied a build";
        // A few milliseconds more each round, so the end meets the writes at
        // different points.
        Sleep(round % 10);
        // Ended and let go on a thread of its own, so that a debugger that
        // never ends fails the test rather than holding it.
        auto ended = std::make_shared<ScopedHandle>(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        std::thread ending([launcher = std::move(launcher), ended]() mutable {
            launcher->end_task();
            launcher.reset();
            SetEvent(ended->get());
        });
        if (WaitForSingleObject(ended->get(), stretched(default_timeout_ms)) != WAIT_OBJECT_0) {
            ending.detach();
            FAIL() << "round " << round << " of " << rounds
                   << ": the debugger of a launcher ended while it wrote into it never ended";
        }
        ending.join();
    }
}
