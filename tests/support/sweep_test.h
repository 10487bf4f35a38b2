#pragma once

// The steps every sweep test takes, for test programs only: `Runs` knows one
// program in one state and makes one run failing a call, with its checks.
#include "call_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Makes a run again while it says that Wine lost a program's start in it,
// up to attempts_at_a_start in all: `run(last_attempt)` makes it and returns
// false when it is to be made again, which it may not on its last attempt.
template <typename Run>
void again_while_wine_loses_a_start(const std::string& what, const Run& run)
{
    int attempt = 1;
    while (!run(attempt == attempts_at_a_start)) {
        std::printf("Wine lost a program's start in %s; it is made again.\n", what.c_str());
        ++attempt;
    }
}

// One run failing its call, made again while Wine loses a program's start in
// it; `Runs::run_failing_once` makes it once and says whether it counts.
template <typename Runs>
void run_failing(const Runs& runs, const SweepRun& run, SweepRecord& record)
{
    again_while_wine_loses_a_start("the run " + run.name(), [&](bool last_attempt) {
        if (runs.run_failing_once(run, record, last_attempt))
            return true;
        record.restart();
        return false;
    });
}

// Fails each call point of the census in turn and prints the sweep's line.
template <typename Runs>
void sweep_each_call_point(const Runs& runs, const std::string& program, const std::string& state,
                           const std::vector<TracedCall>& census, std::size_t mark, const StateCourse& course = {})
{
    const SweepPlan plan = plan_sweep(call_points(census, mark));
    EXPECT_EQ(plan.unlisted, std::vector<std::string>{}) << "functions the failure table does not list";
    ASSERT_GT(plan.failable_points, 0u);
    const SweepResult result =
        run_sweep(plan, course, [&](const SweepRun& run, SweepRecord& record) { run_failing(runs, run, record); });
    EXPECT_EQ(result.never_reached, std::vector<std::string>{}) << "runs that never made the call they were to fail";
    report_sweep(program, state, plan, result, !::testing::Test::HasFailure());
}

// One run of the sweep that once found a fault, kept by name: the
// function's call of that number fails, and when lasting every later call
// of its kind.
template <typename Runs>
void run_named_row(const Runs& runs, const char* title, const std::string& function, int number,
                   const StateCourse& course = {}, bool lasting = false)
{
    SCOPED_TRACE(title);
    SweepRun run = run_of_call(function, number);
    run.lasting = lasting;
    SweepRecord record(&run, course);
    run_failing(runs, run, record);
    EXPECT_TRUE(record.failed()) << "the call was never made";
}
