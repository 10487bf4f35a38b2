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
constexpr const char* width = sizeof(void*) == 8 ? "x86_64" : "i686";

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}
}

std::vector<CallPoint> call_points(const std::vector<TracedCall>& calls, std::size_t mark)
{
    std::vector<CallPoint> points;
    for (std::size_t index = 0; index < calls.size(); ++index) {
        const TracedCall& call = calls[index];
        auto point = std::find_if(points.begin(), points.end(), [&](const CallPoint& known) {
            return known.function == call.function && known.site == call.site;
        });
        if (point == points.end())
            point = points.insert(points.end(), {call.function, call.site, 0, 0});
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
    return text.str();
}

SweepRun run_of_call(const std::string& function, int number)
{
    SweepRun run;
    run.point.function = function;
    run.point.site = any_site;
    run.number = number;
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
    plan.cannot_fail.assign(cannot_fail.begin(), cannot_fail.end());
    plan.unlisted.assign(unlisted.begin(), unlisted.end());
    return plan;
}

CallTrace::Action SweepRecord::action()
{
    return [this](const TracedCall& call, StoppedCall& stopped) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const int number = ++course_calls_[call.function];
        if (run_ != nullptr && call.function == run_->point.function
            && (run_->point.site == any_site || call.site == run_->point.site)) {
            ++calls_of_point_;
            const bool chosen = run_->after_mark
                                    ? calls_at_mark_ >= 0 && calls_of_point_ == calls_at_mark_ + run_->number
                                    : calls_of_point_ == run_->number;
            if (chosen) {
                stopped.return_now(run_->failure->result, run_->failure->last_error,
                                   run_->failure->stack_arguments);
                failed_ = true;
                return;
            }
        }
        for (std::size_t i = 0; i < course_.faults.size(); ++i) {
            const CallFailure* failure = call_failure(call.function);
            if (course_.faults[i].function == call.function && course_.faults[i].number == number && failure) {
                stopped.return_now(failure->result, failure->last_error, failure->stack_arguments);
                course_made_[i] = true;
                return;
            }
        }
        if (call.function == "MessageBoxA") {
            if (course_.answers_yes && (stopped.argument(3) & MB_TYPEMASK) == MB_YESNO) {
                boxes_.push_back(stopped.text_argument(1));
                stopped.return_now(IDYES, NO_ERROR, 4);
                return;
            }
            answer_box_at_once(stopped, boxes_);
        }
    };
}

std::vector<std::string> SweepRecord::traced_functions() const
{
    if (run_ == nullptr)
        return {};
    std::vector<std::string> functions = {run_->point.function, "MessageBoxA", "GetProcAddress"};
    for (const StateFault& fault : course_.faults)
        functions.push_back(fault.function);
    const auto& starts = program_start_functions();
    functions.insert(functions.end(), starts.begin(), starts.end());
    return functions;
}

int SweepRecord::calls_reached() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (run_ == nullptr || !run_->after_mark)
        return calls_of_point_;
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
    boxes_.clear();
    course_calls_.clear();
    course_made_.assign(course_.faults.size(), false);
}

std::set<std::string> SweepRecord::failed_functions() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::set<std::string> functions;
    for (std::size_t i = 0; i < course_.faults.size(); ++i) {
        if (course_made_[i])
            functions.insert(course_.faults[i].function);
    }
    if (failed_)
        functions.insert(run_->point.function);
    return functions;
}

bool SweepRecord::state_faults_made() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::find(course_made_.begin(), course_made_.end(), false) == course_made_.end();
}

std::vector<std::string> SweepRecord::boxes() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

SweepResult run_sweep(const SweepPlan& plan, const std::function<void(const SweepRun&, SweepRecord&)>& run_failing,
                      const StateCourse& course)
{
    std::map<std::pair<std::string, ULONG_PTR>, bool> points;
    SweepResult result;
    constexpr int attempts = 4;
    for (const SweepRun& planned : plan.runs) {
        SweepRun run = planned;
        bool failed = false;
        for (int attempt = 1; attempt <= attempts && !failed; ++attempt) {
            SweepRecord record(&run, course);
            run_failing(run, record);
            failed = record.failed();
            const int reached = record.calls_reached();
            if (run.number == 1 || reached <= 0 || reached >= run.number)
                break;
            run.number = reached;
        }
        if (!failed)
            result.never_reached.push_back(run.name());
        const auto point = std::make_pair(run.point.function, run.point.site);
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
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    }
    return name;
}

void report_sweep(const std::string& program, const std::string& state, const SweepPlan& plan,
                  std::size_t points_failed, bool every_check_held)
{
    std::set<std::string> failed_functions;
    for (const SweepRun& run : plan.runs)
        failed_functions.insert(run.point.function);
    std::printf("census %s %s %s: %zu call points of functions that can fail, %zu runs\n  failed: %s\n"
                "  not failed, as they cannot fail: %s\n",
                width, program.c_str(), state.c_str(), plan.failable_points, plan.runs.size(),
                joined({failed_functions.begin(), failed_functions.end()}).c_str(), joined(plan.cannot_fail).c_str());
    char line[256];
    // Every run fails its one call alone: none fails every later call too.
    constexpr std::size_t lasting_runs = 0;
    std::snprintf(line, sizeof line, "sweep %s %s %s: %zu call points, %zu failed in turn, %zu runs (%zu lasting), %s\n",
                  width, program.c_str(), state.c_str(), plan.failable_points, points_failed, plan.runs.size(),
                  lasting_runs, every_check_held ? "every check held" : "a check failed");
    std::fputs(line, stdout);
    const std::string log = build_file("sweep.log");
    if (FILE* file = std::fopen(log.c_str(), "a")) {
        std::fputs(line, file);
        std::fclose(file);
    }
}
