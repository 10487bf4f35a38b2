#pragma once

// A sweep fails every call that a program's own code makes to a system DLL,
// one run per call point, and the test checks after each run what a player
// relies on. The census, a run in which nothing fails, says which calls
// there are.
#include "call_failures.h"
#include "call_trace.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A call site in the program with the function it calls there, how many
// times a run called it, and how many of those calls came after the
// player's last action (the run's mark).
struct CallPoint {
    std::string function;
    ULONG_PTR site = 0;
    int calls = 0;
    int calls_after_mark = 0;
};

// A call point's site that stands for every site of its function: a run
// named in a test fails the function's call of that number, wherever made.
constexpr ULONG_PTR any_site = 0;

// The call points of a run, in the order they were first reached; the mark
// is the number of calls made before the player's last action.
std::vector<CallPoint> call_points(const std::vector<TracedCall>& calls, std::size_t mark);

// A call that every run of a state fails, its census too, to open a path
// that only a fault opens: the function's call of that number, wherever made.
struct StateFault {
    std::string function;
    int number = 1;
};

// How every run of a state goes besides the call the run fails: the faults
// that open its path, and the player's answer to a question.
struct StateCourse {
    std::vector<StateFault> faults;
    bool answers_yes = false;
};

// One run of a sweep: this call of this call point fails. A dialog's
// messages reach some call points a varying number of times while it waits
// for the player, so a last call that comes after the player's last action
// is counted from that action, where the program's course is fixed. A
// lasting run also fails every later call of the same kind, as a drive that
// went away would.
struct SweepRun {
    CallPoint point;
    int number = 1;
    bool after_mark = false;
    const CallFailure* failure = nullptr;
    bool lasting = false;
    // How the test names the run: function, site and which call.
    std::string name() const;
};

// The run that fails the function's call of that number, wherever made, as
// the table fails it.
SweepRun run_of_call(const std::string& function, int number);

// The runs a census asks for: each call point of a function that can fail,
// failed at each of its calls where it is called up to 8 times; more often,
// at its first and at every call after the player's last action, or at its
// last where there is no such action. run_sweep makes each in two forms:
// its call alone, and lasting. Functions that cannot fail, and any the table does
// not list, are named.
struct SweepPlan {
    std::vector<SweepRun> runs;
    std::size_t failable_points = 0;
    std::vector<std::string> cannot_fail;
    std::vector<std::string> unlisted;
};
SweepPlan plan_sweep(const std::vector<CallPoint>& points);

// What one traced run saw: the boxes the program showed, answered at once
// as a player would (No to a question unless the state answers Yes, OK
// otherwise), and whether the call it was to fail did.
class SweepRecord {
public:
    // Fails the state's calls and the run's, when given one, and answers
    // the boxes.
    explicit SweepRecord(const SweepRun* run = nullptr, StateCourse course = {})
        : run_(run), course_(std::move(course))
    {
    }
    CallTrace::Action action();
    // What the run's trace must see: its call, the boxes, the functions
    // found by name and the programs' starts; every function for a census.
    std::vector<std::string> traced_functions() const;
    // The test calls it as the player takes the last action.
    void mark();
    // Forgets what the run saw, for it to be made again.
    void restart();

    bool failed() const { return failed_; }
    // Whether each of the state's faults failed its call.
    bool state_faults_made() const;
    // Every function one of whose calls failed: the state's faults, the
    // run's call and, in a lasting run, the later calls of its kind.
    std::set<std::string> failed_functions() const;
    // How many later calls a lasting run failed.
    int later_failures() const;
    // How many calls of the run's call point were made, counted as its
    // number is: from the start, or from the mark.
    int calls_reached() const;
    std::vector<std::string> boxes() const;

private:
    bool chosen(const TracedCall& call);
    bool fails_for_the_state(const TracedCall& call);
    bool fails_as_lasting(const TracedCall& call) const;
    void fail(StoppedCall& stopped, const CallFailure& failure, const std::string& function);

    const SweepRun* run_;
    const StateCourse course_;
    std::atomic<bool> failed_{false};
    mutable std::mutex mutex_;
    int calls_of_point_ = 0;
    int calls_at_mark_ = -1;
    int later_failures_ = 0;
    std::map<std::string, int> calls_of_function_;
    std::size_t state_faults_made_ = 0;
    std::set<std::string> failed_functions_;
    std::vector<std::string> boxes_;
};

// How a sweep went: the call points whose every planned run failed their
// call, the runs that never reached theirs, and the runs made as their
// lasting form: a lasting run that failed no later call is the same run as
// its call alone.
struct SweepResult {
    std::size_t points_failed = 0;
    std::vector<std::string> never_reached;
    std::size_t made_as_lasting = 0;
};

// Runs each of the plan's runs in turn, lasting and alone, each with a
// record of its own; the run's checks are the test's. Even after the player's last action, the
// dialog's messages may reach a call point a few times less than in the
// census: a run that fails its last call then runs again, failing the last
// call that the run before it reached.
SweepResult run_sweep(const SweepPlan& plan, const StateCourse& course,
                      const std::function<void(const SweepRun&, SweepRecord&)>& run_failing);

// A state's name as a test's name: its letters and digits.
std::string test_name_of(const std::string& state);

// Prints the census of one program and state, and the sweep's line, which
// also goes to sweep.log beside the test programs for the test command:
//   sweep i686 Velmora.exe first-install: 25 call points, 25 failed in turn, 70 runs (35 lasting), every check held
void report_sweep(const std::string& program, const std::string& state, const SweepPlan& plan,
                  const SweepResult& result, bool every_check_held);
