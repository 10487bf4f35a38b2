// Launchers started at the same time, as a double click or a shortcut beside
// "Launch Game" starts them: they take turns with the library.
#include "call_failures.h"
#include "sample_installation.h"
#include "vertex_library.h"
#include "window_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <optional>
#include <thread>

namespace {
using B = LibraryBytes;

// The chosen build: as large as players' largest, so that its copy and the
// reading of it take a while.
constexpr B chosen = B::accepts_a_largest;

// How a test makes a launcher's turn fail to come.
enum class TurnFailure { none, creation, wait_fails, wait_times_out };

// What a debugged launcher does about its turn, seen from stops at its
// calls, and the failure a test makes of it.
class TurnCalls {
public:
    explicit TurnCalls(TurnFailure failure = TurnFailure::none) : failure_(failure) {}
    TurnCalls(const TurnCalls&) = delete;
    TurnCalls& operator=(const TurnCalls&) = delete;

    std::vector<StopAt> stops()
    {
        const StopAt creation{"kernel32.dll", "CreateMutexA",
                              [this](StoppedCall& call) {
                                  if (call.argument(2) == 0 || call.text_argument(2) != library_turn_name)
                                      return;
                                  asked_ = true;
                                  if (failure_ == TurnFailure::creation)
                                      fail(call, "CreateMutexA");
                              },
                              true};
        const StopAt wait{"kernel32.dll", "WaitForSingleObject",
                          [this](StoppedCall& call) {
                              if (!asked_ || waiting_)
                                  return;
                              wait_began_ = GetTickCount64();
                              waiting_ = true;
                              if (failure_ == TurnFailure::wait_fails)
                                  fail(call, "WaitForSingleObject");
                              if (failure_ == TurnFailure::wait_times_out) {
                                  call.return_now(WAIT_TIMEOUT, NO_ERROR,
                                                  call_failure("WaitForSingleObject")->stack_arguments);
                                  failed_ = true;
                              }
                          },
                          true};
        // The active library is the first thing loaded after the turn.
        const StopAt going_on{"kernel32.dll", "LoadLibraryA",
                              [this](StoppedCall&) {
                                  if (waiting_ && went_on_ == 0)
                                      went_on_ = GetTickCount64();
                              },
                              true};
        return {creation, wait, going_on};
    }

    bool waiting() const { return waiting_; }
    // Whether the failure the test asked for was made.
    bool failed() const { return failed_; }
    // From the start of the wait to the launcher's going on; not a check,
    // a measure the test prints.
    ULONGLONG waited_ms() const { return went_on_ > wait_began_ ? went_on_ - wait_began_ : 0; }

private:
    // The call fails as the sweep's table says it does.
    void fail(StoppedCall& call, const char* function)
    {
        const CallFailure& failure = *call_failure(function);
        call.return_now(failure.result, failure.last_error, failure.stack_arguments);
        failed_ = true;
    }

    const TurnFailure failure_;
    std::atomic<bool> asked_{false};
    std::atomic<bool> waiting_{false};
    std::atomic<bool> failed_{false};
    std::atomic<ULONGLONG> wait_began_{0};
    std::atomic<ULONGLONG> went_on_{0};
};

// The launchers' turn as the test sees it: a handle of its own, kept from
// before the launchers start until after they end, so that the mutex lives
// on and tells how its last holder left it.
class TurnWatch {
public:
    TurnWatch() : mutex_(CreateMutexA(nullptr, FALSE, library_turn_name)) {}
    bool watching() const { return static_cast<bool>(mutex_); }
    // WAIT_OBJECT_0 when the turn is free and was let go; WAIT_ABANDONED
    // when its holder ended holding it.
    DWORD take_and_let_go()
    {
        const DWORD taken = WaitForSingleObject(mutex_.get(), 0);
        if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED)
            ReleaseMutex(mutex_.get());
        return taken;
    }

private:
    ScopedHandle mutex_;
};

// Holds the turn from a thread of its own, as a launcher ahead would, until
// it is told to end: letting go, or ending holding it, as a launcher ended
// by a fatal report does.
class TurnHolder {
public:
    TurnHolder()
        : thread_([this, holding = std::move(holding_promise_), ending = ending_.get_future()]() mutable {
              const ScopedHandle mutex(CreateMutexA(nullptr, FALSE, library_turn_name));
              const bool held = mutex && WaitForSingleObject(mutex.get(), 0) == WAIT_OBJECT_0;
              holding.set_value(held);
              if (ending.get() && held)
                  ReleaseMutex(mutex.get());
          })
    {
    }
    ~TurnHolder() { end(true); }
    TurnHolder(const TurnHolder&) = delete;
    TurnHolder& operator=(const TurnHolder&) = delete;

    bool holding() { return holding_.get(); }
    void end(bool let_go)
    {
        if (!thread_.joinable())
            return;
        ending_.set_value(let_go);
        thread_.join();
    }

private:
    std::promise<bool> holding_promise_;
    std::future<bool> holding_ = holding_promise_.get_future();
    std::promise<bool> ending_;
    std::thread thread_;
};

// Holds each launcher at its first call until all have come that far, then
// lets them go at once, as closely together as a double click starts two.
class StartingLine {
public:
    explicit StartingLine(int launchers)
        : all_there_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), to_come_(launchers)
    {
    }
    StopAt stop()
    {
        return {"kernel32.dll", "GetModuleHandleA", [this](StoppedCall&) {
                    if (--to_come_ == 0)
                        SetEvent(all_there_.get());
                    else
                        WaitForSingleObject(all_there_.get(), stretched(default_timeout_ms));
                }};
    }
    bool all_came() const { return to_come_ <= 0; }

private:
    ScopedHandle all_there_;
    std::atomic<int> to_come_;
};

// Waits until the launcher is in the wait for its turn.
bool wait_until_waiting(const TurnCalls& calls, ChildProcess& launcher)
{
    const ULONGLONG start = GetTickCount64();
    while (!calls.waiting()) {
        if (launcher.wait(0) || GetTickCount64() - start > stretched(default_timeout_ms))
            return false;
        Sleep(20);
    }
    return true;
}
}

// Both launchers install one after the other, as if started a moment apart:
// the later one finds the chosen build in place and copies nothing.
TEST(LauncherTurns, TwoStartedTogetherBothStartTheGameWithoutABox)
{
    const struct {
        const char* title;
        B active_before;
    } cases[] = {
        {"the first install", B::none},
        {"an older build of the same size", B::accepts_b_largest},
    };
    constexpr int rounds = 5;
    ULONGLONG longest_wait_ms = 0;
    for (const auto& c : cases) {
        for (int round = 1; round <= rounds; ++round) {
            SCOPED_TRACE(std::string(c.title) + ", round " + std::to_string(round));
            const SampleInstallation installation;
            installation.put("RVX_SSE.DLL", chosen);
            installation.put("RVX_87.DLL", c.active_before);
            TurnWatch watch;
            ASSERT_TRUE(watch.watching()) << "the test cannot open the turn's mutex: " << GetLastError();

            StartingLine line(2);
            std::atomic<int> copies{0};
            const StopAt copying{"kernel32.dll", "CopyFileA", [&](StoppedCall&) { ++copies; }, true};
            TurnCalls calls[2];
            std::vector<std::string> boxes[2];
            ChildProcess launchers[2];
            for (int i = 0; i < 2; ++i) {
                std::vector<StopAt> stops = calls[i].stops();
                stops.push_back(line.stop());
                stops.push_back(copying);
                stops.push_back(answer_boxes_at_once(boxes[i]));
                ASSERT_TRUE(launchers[i].start_debugged(installation.launcher_command(), installation.path(), stops))
                    << "launcher " << i + 1 << " did not start: " << GetLastError();
            }
            for (int i = 0; i < 2; ++i) {
                ASSERT_TRUE(launchers[i].wait_for_all()) << "launcher " << i + 1 << " did not end";
                EXPECT_EQ(launchers[i].exit_code(), 0u) << "launcher " << i + 1;
                EXPECT_EQ(boxes[i], std::vector<std::string>{}) << "launcher " << i + 1;
                EXPECT_TRUE(calls[i].waiting()) << "launcher " << i + 1 << " never waited for its turn";
                longest_wait_ms = std::max(longest_wait_ms, calls[i].waited_ms());
            }
            EXPECT_TRUE(line.all_came()) << "the launchers were not let go together";

            EXPECT_TRUE(installation.contents("RVX_87.DLL") == library_bytes(chosen))
                << "RVX_87.DLL is not the chosen build: "
                << installation.contents("RVX_87.DLL").value_or("").size() << " bytes";
            // The later launcher removes the old copy, as any later start does.
            EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
            EXPECT_EQ(copies.load(), 1) << "the build was not copied exactly once";
            EXPECT_EQ(installation.starts(), (Starts{installation.game_start(), installation.game_start()}));
            EXPECT_EQ(watch.take_and_let_go(), static_cast<DWORD>(WAIT_OBJECT_0))
                << "a launcher ended holding its turn";
            std::printf("%s, round %d: the launchers waited %s and %s ms for their turns\n", c.title, round,
                        std::to_string(calls[0].waited_ms()).c_str(), std::to_string(calls[1].waited_ms()).c_str());
        }
    }
    std::printf("The longest wait for a turn: %s ms\n", std::to_string(longest_wait_ms).c_str());
    RecordProperty("longest_wait_ms", std::to_string(longest_wait_ms));
}

// While the turn is another's, the launcher changes nothing and starts
// nothing; once it is free, or its holder ended holding it, the launcher
// installs, starts the game and lets the turn go.
TEST(LauncherTurns, AStartWaitsWhileTheTurnIsAnothers)
{
    const struct {
        const char* title;
        bool let_go;
        B active_before;
        B old_copy_after;
    } cases[] = {
        {"the holder lets go; the first install", true, B::none, B::none},
        {"the holder ends holding it; an older build", false, B::accepts_b, B::accepts_b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const SampleInstallation installation;
        installation.put("RVX_SSE.DLL", B::accepts_a);
        installation.put("RVX_87.DLL", c.active_before);
        TurnWatch watch;
        ASSERT_TRUE(watch.watching()) << "the test cannot open the turn's mutex: " << GetLastError();
        TurnHolder holder;
        ASSERT_TRUE(holder.holding()) << "the test cannot hold the turn";
        const std::optional<std::string> active_before = installation.contents("RVX_87.DLL");

        TurnCalls calls;
        std::vector<std::string> boxes;
        std::vector<StopAt> stops = calls.stops();
        stops.push_back(answer_boxes_at_once(boxes));
        ChildProcess launcher;
        ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(), stops));
        ASSERT_TRUE(wait_until_waiting(calls, launcher)) << "the launcher never waited for its turn";
        EXPECT_FALSE(launcher.wait(1000)) << "the launcher ended while the turn was another's";
        EXPECT_TRUE(installation.contents("RVX_87.DLL") == active_before)
            << "the library changed while the turn was another's";
        EXPECT_FALSE(installation.contents("RVX_OLD.DLL").has_value());
        EXPECT_EQ(installation.starts(), Starts{}) << "the game started while the turn was another's";

        holder.end(c.let_go);
        ASSERT_TRUE(launcher.wait_for_all()) << "the launcher did not end once the turn was free";
        EXPECT_EQ(launcher.exit_code(), 0u);
        EXPECT_EQ(boxes, std::vector<std::string>{});
        EXPECT_TRUE(installation.contents("RVX_87.DLL") == library_bytes(B::accepts_a))
            << "RVX_87.DLL is not the chosen build";
        EXPECT_TRUE(installation.contents("RVX_OLD.DLL").value_or("") == library_bytes(c.old_copy_after))
            << "the old copy is not the one expected";
        EXPECT_EQ(installation.starts(), Starts{installation.game_start()});
        EXPECT_EQ(watch.take_and_let_go(), static_cast<DWORD>(WAIT_OBJECT_0)) << "the launcher kept its turn";
    }
}

// No turn to be had, or none in time: the launcher goes on as it would
// alone, even while another holds the turn.
TEST(LauncherTurns, WithoutATurnItGoesOnAsAlone)
{
    const struct {
        const char* title;
        TurnFailure failure;
        bool held_by_another;
    } cases[] = {
        {"the mutex cannot be made", TurnFailure::creation, false},
        {"the wait fails", TurnFailure::wait_fails, false},
        {"the wait runs out while another holds the turn", TurnFailure::wait_times_out, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const SampleInstallation installation;
        installation.put("RVX_SSE.DLL", B::accepts_a);
        installation.put("RVX_87.DLL", B::accepts_b);
        std::optional<TurnHolder> holder;
        if (c.held_by_another) {
            holder.emplace();
            ASSERT_TRUE(holder->holding()) << "the test cannot hold the turn";
        }

        TurnCalls calls(c.failure);
        std::vector<std::string> boxes;
        std::vector<StopAt> stops = calls.stops();
        stops.push_back(answer_boxes_at_once(boxes));
        ChildProcess launcher;
        ASSERT_TRUE(launcher.start_debugged(installation.launcher_command(), installation.path(), stops));
        ASSERT_TRUE(launcher.wait_for_all()) << "the launcher did not end";

        EXPECT_TRUE(calls.failed()) << "the launcher never asked for its turn";
        EXPECT_EQ(launcher.exit_code(), 0u);
        EXPECT_EQ(boxes, std::vector<std::string>{});
        EXPECT_TRUE(installation.contents("RVX_87.DLL") == library_bytes(B::accepts_a))
            << "RVX_87.DLL is not the chosen build";
        EXPECT_TRUE(installation.contents("RVX_OLD.DLL") == library_bytes(B::accepts_b))
            << "the replaced library was not kept";
        EXPECT_EQ(installation.starts(), Starts{installation.game_start()});
    }
}
