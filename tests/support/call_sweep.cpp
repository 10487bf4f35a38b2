#include "call_sweep.h"

#include "test_files.h"
#include "window_driver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace {
// A call point reached this often or less fails at each of its calls.
constexpr int every_call_up_to = 8;
// Chosen by pointer size, so the reports of the 32-bit and the 64-bit tests can be told apart.
constexpr const char* width = sizeof(void*) == 8 ? "x86_64" : "i686";

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}
}

// Searching the list itself, not a map, keeps the points in the order they were first reached.
// With a mark of 3, the calls at index 3 and later count as made after it.
std::vector<CallPoint> call_points(const std::vector<TracedCall>& calls, std::size_t mark)
{
    std::vector<CallPoint> points;
    for (std::size_t index = 0; index < calls.size(); ++index) {
        const TracedCall& call = calls[index];
        auto point = std::find_if(points.begin(), points.end(), [&](const CallPoint& known) {
            return known.function == call.function && known.site == call.site;
        });
        // A new point starts with both counts at zero. The iterator is taken from insert because
        // the old one is no longer valid once the vector has grown.
        if (point == points.end())
            point = points.insert(points.end(), {call.function, call.site, 0, 0});
        // The trace numbers calls per function and site from 1, so the number of the last one seen
        // is the total.
        point->calls = call.number;
        point->calls_after_mark += index >= mark ? 1 : 0;
    }
    return points;
}

std::string SweepRun::name() const
{
    std::ostringstream text;
    text << point.function;
    if (point.site != any_site)
        text << " at +0x" << std::hex << point.site << std::dec;
    if (after_mark)
        text << ", call " << number << " after the player's last action";
    else
        text << ", call " << number << (point.calls > 0 ? " of " + std::to_string(point.calls) : "");
    if (lasting)
        text << ", and every later call of " << kind_name(failure->kind);
    return text.str();
}

SweepRun run_of_call(const std::string& function, int number)
{
    SweepRun run;
    run.point.function = function;
    run.point.site = any_site;
    run.number = number;
    // The function needs a row in the table, as the record's action reads the result through this
    // pointer. point.calls stays 0, which makes name() leave out the "of" part.
    run.failure = call_failure(function);
    return run;
}

SweepPlan plan_sweep(const std::vector<CallPoint>& points)
{
    SweepPlan plan;
    std::set<std::string> cannot_fail;
    std::set<std::string> unlisted;
    for (const CallPoint& point : points) {
        const CallFailure* failure = call_failure(point.function);
        if (failure == nullptr) {
            unlisted.insert(point.function);
            continue;
        }
        if (*failure->cannot_fail != '\0') {
            cannot_fail.insert(point.function);
            continue;
        }
        ++plan.failable_points;
        // Calls before the mark are counted from the start, those after it
        // from the mark, where the program's course is fixed.
        const int before_mark = point.calls - point.calls_after_mark;
        // With 5 calls, 2 of them after the mark, this gives calls 1 to 3 from the start, and the
        // loop below adds calls 1 and 2 from the mark. With 20 calls, 3 of them after the mark, it
        // is call 1 and those 3; with none after it, calls 1 and 20.
        if (point.calls <= every_call_up_to) {
            for (int number = 1; number <= before_mark; ++number)
                plan.runs.push_back({point, number, false, failure});
        } else if (before_mark > 0) {
            plan.runs.push_back({point, 1, false, failure});
            if (point.calls_after_mark == 0)
                plan.runs.push_back({point, point.calls, false, failure});
        }
        for (int number = 1; number <= point.calls_after_mark; ++number)
            plan.runs.push_back({point, number, true, failure});
    }
    // The sets have removed duplicates from several sites and sorted the names.
    plan.cannot_fail.assign(cannot_fail.begin(), cannot_fail.end());
    plan.unlisted.assign(unlisted.begin(), unlisted.end());
    return plan;
}

bool SweepRecord::chosen(const TracedCall& call)
{
    if (run_ == nullptr || call.function != run_->point.function
        || (run_->point.site != any_site && call.site != run_->point.site))
        return false;
    ++calls_of_point_;
    return run_->after_mark ? calls_at_mark_ >= 0 && calls_of_point_ == calls_at_mark_ + run_->number
                            : calls_of_point_ == run_->number;
}

bool SweepRecord::fails_for_the_state(const TracedCall& call)
{
    const int number = ++calls_of_function_[call.function];
    for (const StateFault& fault : course_.faults) {
        if (fault.function == call.function && fault.number == number) {
            ++state_faults_made_;
            return true;
        }
    }
    return false;
}

bool SweepRecord::fails_as_lasting(const TracedCall& call) const
{
    if (run_ == nullptr || !run_->lasting || !failed_)
        return false;
    const CallFailure* failure = call_failure(call.function);
    return failure != nullptr && failure->kind == run_->failure->kind && *failure->cannot_fail == '\0';
}

void SweepRecord::fail(StoppedCall& stopped, const CallFailure& failure, const std::string& function)
{
    stopped.return_now(failure.result, failure.last_error, failure.stack_arguments);
    failed_functions_.insert(function);
}

CallTrace::Action SweepRecord::action()
{
    return [this](const TracedCall& call, StoppedCall& stopped) {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Both counts go on whichever fails, so that a call's number is the
        // same in the census and in every run of the state.
        const bool state_fault = fails_for_the_state(call);
        const bool run_call = chosen(call);
        if (state_fault) {
            // A run whose call the state fails makes that failure too.
            fail(stopped, *call_failure(call.function), call.function);
            failed_ = failed_ || run_call;
        } else if (run_call) {
            fail(stopped, *run_->failure, call.function);
            failed_ = true;
        } else if (fails_as_lasting(call)) {
            fail(stopped, *call_failure(call.function), call.function);
            ++later_failures_;
        } else if (call.function == "MessageBoxA") {
            answer_box_at_once(stopped, boxes_, course_.answers_yes);
        }
    };
}

std::vector<std::string> SweepRecord::traced_functions() const
{
    if (run_ == nullptr)
        return {};
    std::vector<std::string> functions = {run_->point.function, "MessageBoxA", "GetProcAddress"};
    const auto& starts = program_start_functions();
    functions.insert(functions.end(), starts.begin(), starts.end());
    for (const StateFault& fault : course_.faults)
        functions.push_back(fault.function);
    if (run_->lasting) {
        const std::vector<std::string> kind = functions_of_kind(run_->failure->kind);
        functions.insert(functions.end(), kind.begin(), kind.end());
    }
    return functions;
}

int SweepRecord::calls_reached() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (run_ == nullptr || !run_->after_mark)
        return calls_of_point_;
    // With 8 calls in all and 6 at the mark, 2 were reached; without a mark, none.
    return calls_at_mark_ >= 0 ? calls_of_point_ - calls_at_mark_ : 0;
}

void SweepRecord::mark()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_at_mark_ = calls_of_point_;
}

void SweepRecord::restart()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    failed_ = false;
    calls_of_point_ = 0;
    calls_at_mark_ = -1;
    later_failures_ = 0;
    calls_of_function_.clear();
    state_faults_made_ = 0;
    failed_functions_.clear();
    boxes_.clear();
}

bool SweepRecord::state_faults_made() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return state_faults_made_ == course_.faults.size();
}

std::set<std::string> SweepRecord::failed_functions() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return failed_functions_;
}

int SweepRecord::later_failures() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return later_failures_;
}

std::vector<std::string> SweepRecord::boxes() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

namespace {
// Makes one form of a run, with a record of its own: whether it failed its
// call, and how many later calls it failed. A last call after the player's
// last action that the run did not reach is moved to the last it reached.
std::pair<bool, int> make_run(SweepRun run, const StateCourse& course,
                              const std::function<void(const SweepRun&, SweepRecord&)>& run_failing)
{
    constexpr int attempts = 4;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        SweepRecord record(&run, course);
        run_failing(run, record);
        if (record.failed())
            return {true, record.later_failures()};
        const int reached = record.calls_reached();
        if (run.number == 1 || reached <= 0 || reached >= run.number)
            break;
        run.number = reached;
    }
    return {false, 0};
}
}

SweepResult run_sweep(const SweepPlan& plan, const StateCourse& course,
                      const std::function<void(const SweepRun&, SweepRecord&)>& run_failing)
{
    std::map<std::pair<std::string, ULONG_PTR>, bool> points;
    SweepResult result;
    for (const SweepRun& planned : plan.runs) {
        SweepRun lasting = planned;
        lasting.lasting = true;
        const auto [lasting_failed, later_failures] = make_run(lasting, course, run_failing);
        if (!lasting_failed)
            result.never_reached.push_back(lasting.name());
        // A lasting run that failed no later call made the same calls with
        // the same results as the call alone would.
        bool failed = lasting_failed;
        if (lasting_failed && later_failures == 0) {
            ++result.made_as_lasting;
        } else {
            failed = make_run(planned, course, run_failing).first && failed;
            if (!failed)
                result.never_reached.push_back(planned.name());
        }
        const auto point = std::make_pair(planned.point.function, planned.point.site);
        points[point] = points.count(point) == 0 ? failed : points[point] && failed;
    }
    for (const auto& point : points)
        result.points_failed += point.second ? 1 : 0;
    return result;
}

std::string test_name_of(const std::string& state)
{
    std::string name;
    for (const char c : state) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    }
    return name;
}

void report_sweep(const std::string& program, const std::string& state, const SweepPlan& plan,
                  const SweepResult& result, bool every_check_held)
{
    std::set<std::string> failed_functions;
    for (const SweepRun& run : plan.runs)
        failed_functions.insert(run.point.function);
    std::printf("census %s %s %s: %zu call points of functions that can fail, %zu runs, each alone and lasting; "
                "%zu lasting runs failed no later call, and stood for the call alone\n  failed: %s\n"
                "  not failed, as they cannot fail: %s\n",
                width, program.c_str(), state.c_str(), plan.failable_points, plan.runs.size(),
                result.made_as_lasting, joined({failed_functions.begin(), failed_functions.end()}).c_str(),
                joined(plan.cannot_fail).c_str());
    char line[256];
    std::snprintf(line, sizeof line, "sweep %s %s %s: %zu call points, %zu failed in turn, %zu runs (%zu lasting), %s\n",
                  width, program.c_str(), state.c_str(), plan.failable_points, result.points_failed,
                  2 * plan.runs.size(), plan.runs.size(), every_check_held ? "every check held" : "a check failed");
    std::fputs(line, stdout);
    const std::string log = build_file("sweep.log");
    if (FILE* file = std::fopen(log.c_str(), "a")) {
        std::fputs(line, file);
        std::fclose(file);
    }
}
