/*
 * Tests the helpers that split work over threads, stop it early, report progress and snap values
 * to a step list. Loop bodies run on several threads at once, so they record what they saw in
 * locals of the test, guarded by a mutex or an atomic, and the checks read those locals once the
 * loop call has returned. Run lists are sorted before comparison because the order in which
 * threads finish is not fixed. The stop tests rely on scope lifetime: a scope's token is current
 * until the scope ends, then the previous one returns.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "utils/cancellation.h"
#include "utils/math_extra.h"
#include "utils/parallel.h"
#include "utils/progress_bar.h"

using namespace mivo;

namespace {
// Values start at 100 by default so that an index never equals its position in the small test
// inputs; mixing up the two fields of a batch then shows.
std::vector<uint64_t> iota(uint64_t n, uint64_t start = 100) {
    std::vector<uint64_t> v(n);
    for (uint64_t i = 0; i < n; ++i) v[i] = start + i;
    return v;
}
}  // namespace

TEST(Batches, SplitRule) {
    struct Case {
        uint64_t length;
        unsigned workers;
        std::vector<size_t> sizes;
    };
    // The batch size is length / workers rounded down, and the last batch also takes the
    // remainder: 10 over 4 gives 2, 2, 2 and 2 + 2 = 4. Workers are capped at the length, so 3
    // over 8 gives three batches. No indices give no batches for two workers, but one empty batch
    // for a single worker.
    const Case cases[] = {
        {10, 4, {2, 2, 2, 4}}, {3, 8, {1, 1, 1}}, {0, 2, {}}, {0, 1, {0}}, {5, 1, {5}}, {8, 8, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        const auto batches = split_into_batches(iota(c.length), c.workers);
        std::vector<size_t> sizes;
        // Runs on across the batches of a case, so a gap or overlap between two neighbouring
        // batches fails as well as one inside a batch.
        uint64_t position = 0;
        for (const auto& b : batches) {
            sizes.push_back(b.indices.size());
            ASSERT_EQ(b.indices.size(), b.positions.size());
            for (size_t k = 0; k < b.indices.size(); ++k) {
                EXPECT_EQ(b.positions[k], position);  // contiguous, in order
                EXPECT_EQ(b.indices[k], 100 + position);
                ++position;
            }
        }
        EXPECT_EQ(sizes, c.sizes) << c.length << " indices, " << c.workers << " workers";
        EXPECT_EQ(position, c.length);
    }
    // Zero workers stands for the hardware thread count, still capped by the three indices.
    EXPECT_EQ(split_into_batches(iota(3), 0).size(), std::min<size_t>(3, hardware_threads()));
}

TEST(ParallelFor, EachIndexOnceInContiguousRuns) {
    struct Case {
        int end;
        unsigned threads;
        // The smaller of end and threads: 4 items on 8 threads use 4, 16 on 8 use 8, and an empty
        // range calls the body on none.
        size_t expected_threads;
    };
    for (const Case c : {Case{4, 8, 4}, Case{16, 8, 8}, Case{1, 3, 1}, Case{100, 1, 1}, Case{0, 4, 0}}) {
        std::mutex m;
        std::map<std::thread::id, std::vector<int>> by_thread;
        ParallelFor(0, c.end, [&](int i) {
            // Needed because the workers insert into the same map concurrently.
            std::lock_guard<std::mutex> lock(m);
            by_thread[std::this_thread::get_id()].push_back(i);
        }, c.threads);
        EXPECT_EQ(by_thread.size(), c.expected_threads) << c.end << "/" << c.threads;
        std::vector<int> all;
        for (auto& [id, items] : by_thread) {
            // Each step must be exactly one, so a thread that was handed two separate runs would
            // fail here even if no index were lost.
            for (size_t k = 1; k < items.size(); ++k) EXPECT_EQ(items[k], items[k - 1] + 1);
            all.insert(all.end(), items.begin(), items.end());
        }
        std::sort(all.begin(), all.end());
        std::vector<int> expected(static_cast<size_t>(c.end));
        for (int i = 0; i < c.end; ++i) expected[static_cast<size_t>(i)] = i;
        EXPECT_EQ(all, expected);
    }
}

TEST(ParallelFor, SixteenItemsOnEightThreadsRunInPairs) {
    std::mutex m;
    std::vector<std::pair<int, int>> runs;
    // A body with two parameters receives a whole half-open run [b, e) per call instead of a
    // single index.
    ParallelFor(0, 16, [&](int b, int e) {
        std::lock_guard<std::mutex> lock(m);
        runs.emplace_back(b, e);
    }, 8);
    std::sort(runs.begin(), runs.end());
    const std::vector<std::pair<int, int>> expected = {{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 10}, {10, 12}, {12, 14}, {14, 16}};
    EXPECT_EQ(runs, expected);
}

// Here the remainder is spread one item at a time over the first runs: 10 items on 3 threads give
// 3 each with one left over, hence 4, 3, 3. This differs from split_into_batches, which adds the
// whole remainder to the last batch.
TEST(ParallelFor, RunsAreSpreadOverEveryThread) {
    // (items, threads) -> run lengths: two batches on two threads run on both.
    const std::vector<std::tuple<int, unsigned, std::vector<int>>> cases = {
        {2, 2, {1, 1}}, {3, 2, {2, 1}}, {5, 4, {2, 1, 1, 1}}, {2, 8, {1, 1}}, {10, 3, {4, 3, 3}}};
    for (const auto& [items, threads, lengths] : cases) {
        std::mutex m;
        std::vector<std::pair<int, int>> runs;
        ParallelFor(0, items, [&](int b, int e) {
            std::lock_guard<std::mutex> lock(m);
            runs.emplace_back(b, e);
        }, threads);
        std::sort(runs.begin(), runs.end());
        std::vector<int> got;
        for (const auto& [b, e] : runs) got.push_back(e - b);
        EXPECT_EQ(got, lengths) << items << " items on " << threads << " threads";
    }
}

// The workers used are the smaller of the worker count and the number of runs, rounded up: 10
// positions in runs of 4 make [0,4), [4,8) and [8,10), so only 3 of 8 workers are needed.
TEST(ParallelForRuns, EveryPositionOnceInRunsOfTheGivenLength) {
    // (positions, workers, run length) -> workers used
    for (const auto& [n, workers, run, used] : std::vector<std::tuple<uint64_t, unsigned, uint64_t, unsigned>>{
             {10, 4, 3, 4}, {10, 8, 4, 3}, {7, 1, 2, 1}, {5, 3, 1, 3}, {0, 4, 2, 0}}) {
        std::mutex m;
        std::vector<std::pair<uint64_t, uint64_t>> runs;
        std::set<unsigned> seen_workers;
        std::set<std::thread::id> threads;
        ParallelForRuns(n, workers, run, [&](uint64_t b, uint64_t e, unsigned w) {
            std::lock_guard<std::mutex> lock(m);
            runs.emplace_back(b, e);
            seen_workers.insert(w);
            threads.insert(std::this_thread::get_id());
        });
        std::sort(runs.begin(), runs.end());
        std::vector<std::pair<uint64_t, uint64_t>> expected;
        for (uint64_t b = 0; b < n; b += run) expected.emplace_back(b, std::min(n, b + run));
        EXPECT_EQ(runs, expected) << n << " positions, " << workers << " workers";
        // Only upper bounds hold for workers and threads, since a quick worker may take several
        // runs before another gets its first.
        for (const unsigned w : seen_workers) EXPECT_LT(w, used);
        EXPECT_LE(threads.size(), used);
        // True only for the case with 7 positions, so the set is not empty when its first element
        // is read; the case without positions has used == 0 and skips this.
        if (used == 1) {
            EXPECT_EQ(*threads.begin(), std::this_thread::get_id());  // on the calling thread
        }
    }
}

// A worker held up by a long item leaves the rest to the others: item 0
// waits until every other item is done, which fixed shares could never
// allow (its own share would wait behind it).
TEST(ParallelForRuns, OtherWorkersTakeTheRestWhileOneIsBusy) {
    constexpr uint64_t n = 40;
    std::mutex m;
    std::condition_variable cv;
    uint64_t done = 0;
    bool waited_out = false;
    ParallelForRuns(n, 4, 1, [&](uint64_t k, uint64_t, unsigned) {
        std::unique_lock<std::mutex> lock(m);
        if (k == 0) {
            // wait_for releases the mutex while it waits, which lets the other items count
            // themselves. It returns the predicate's value, so the negation is true only if the 30
            // seconds ran out; the limit turns a would-be deadlock into a failed test.
            waited_out = !cv.wait_for(lock, std::chrono::seconds(30), [&] { return done == n - 1; });
        } else {
            ++done;
            cv.notify_all();
        }
    });
    EXPECT_FALSE(waited_out);
    EXPECT_EQ(done, n - 1);
}

TEST(ParallelFor, WorkerExceptionReachesTheCallerAfterAllFinish) {
    std::atomic<int> done{0};
    try {
        ParallelFor(0, 40, [&](int i) {
            if (i == 5 || i == 30) throw std::runtime_error("bad index " + std::to_string(i));
            // Comes after the throw, so a failing item is not counted: the run [0,10) adds 5
            // (items 0 to 4) and the run [30,40) adds nothing.
            ++done;
        }, 4);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "bad index 5");  // the earliest run's error
    }
    // Runs [0,10) and [30,40) stop at their failing item; the other two finish.
    EXPECT_EQ(done.load(), 5 + 10 + 10 + 0);
}

// A study stopped through the calling thread's poll while its workers run:
// each worker stops at its next poll point, the loop joins them all and
// throws StudyInterrupted; a loop run afterwards is not affected.
TEST(ParallelFor, StopAskedByTheCallersPollStopsEveryWorker) {
    std::atomic<int> done{0};
    struct Poll {
        std::atomic<int>* done;
        int calls = 0;
        // Static with a void* argument so that it can be passed as a plain poll function; the
        // state comes back through self. It asks for a stop once 40 items are done.
        static bool ask(void* self) {
            auto* p = static_cast<Poll*>(self);
            ++p->calls;
            return p->done->load() >= 40;
        }
    } poll{&done};
    const auto body = [&](int) {
        check_stop();
        // Keeps the full loop long enough for the stop to show: 100000 items of 200 µs are 20 s of
        // sleep, at least 5 s over 4 workers, while the poll's condition is met after 40 items.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++done;
    };
    {
        // The block ends this scope before the checks below, which expect no current token and a
        // second loop that runs to its end.
        StopScope scope(&Poll::ask, &poll);
        EXPECT_THROW(ParallelFor(0, 100000, body, 4), StudyInterrupted);
        EXPECT_TRUE(scope.stop_requested());
        EXPECT_THROW(check_stop(), StudyInterrupted);  // the call stays stopped
    }
    EXPECT_GT(poll.calls, 0);
    EXPECT_LT(done.load(), 100000 / 2);  // far from every item
    EXPECT_EQ(current_stop_token(), nullptr);
    done = 0;
    ParallelFor(0, 100, [&](int) {
        check_stop();
        ++done;
    }, 4);
    EXPECT_EQ(done.load(), 100);
}

// Outside a scope the poll points never throw; a scope's poll is asked at
// most once per interval; an inner scope holds until it ends; a worker scope
// shares a token without its poll.
TEST(ParallelFor, StopScopesNestAndRateLimitTheirPoll) {
    EXPECT_FALSE(stop_requested());
    EXPECT_NO_THROW(check_stop());
    int asked = 0;
    const StopPoll count = [](void* n) {
        ++*static_cast<int*>(n);
        return false;
    };
    // With an interval of one hour, the first of the 100 checks asks the poll and the other 99
    // fall within the interval, so asked stays at 1 for the rest of the test.
    StopScope outer(count, &asked, std::chrono::hours(1));
    for (int i = 0; i < 100; ++i) check_stop();
    EXPECT_EQ(asked, 1);
    {
        const StopPoll yes = [](void*) { return true; };
        StopScope inner(yes, nullptr);
        // The inner poll answers yes at once, which stops the inner token only; the outer one is
        // unaffected and becomes current again when the block ends.
        EXPECT_TRUE(stop_requested());
        EXPECT_FALSE(outer.stop_requested());
    }
    EXPECT_NO_THROW(check_stop());
    EXPECT_EQ(current_stop_token(), &outer.token());
    StopToken other;
    {
        WorkerStopScope worker(&other);
        EXPECT_NO_THROW(check_stop());
        // Sets the stop directly on the token, without a poll; the worker scope sees it at the
        // next check because it refers to this same token.
        other.request();
        EXPECT_THROW(check_stop(), StudyInterrupted);
    }
    EXPECT_NO_THROW(check_stop());
    EXPECT_EQ(asked, 1);
}

TEST(ProgressBar, LineLayout) {
    ProgressBar bar(3, "step", true);
    // Both figures are rounded down: 1 of 3 is 33 percent, and 50 / 3 gives 16 dots, with 34
    // spaces filling the bar to its width of 50.
    EXPECT_EQ(bar.line(1), "\r 33% [" + std::string(16, '.') + std::string(34, ' ') + "] step");
    EXPECT_EQ(bar.line(3), "\r100% [" + std::string(50, '.') + "] step");
    EXPECT_EQ(bar.line(0), "\r  0% [" + std::string(50, ' ') + "] step");
    ProgressBar empty(0, "", true);
    EXPECT_EQ(empty.line(0), "\r100% [" + std::string(50, '.') + "] ");  // clamped, no division by zero
    // A count above the total is clamped to the total, so 9 of 3 reads as 100 percent.
    EXPECT_EQ(bar.line(9), bar.line(3));
}

TEST(ProgressBar, TickDrawsUnlessSilent) {
    ProgressBar bar(2, "work");
    testing::internal::CaptureStdout();
    bar.tick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), bar.line(1));
    ProgressBar quiet(2, "work", true);
    testing::internal::CaptureStdout();
    quiet.tick();
    // Silent mode suppresses even an explicit redraw, yet the tick above is still counted.
    quiet.redraw();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(quiet.count(), 1u);
}

TEST(ProgressBar, TickRedrawsOnlyAChangedLine) {
    // 200 items: the percentage moves every second item, the dots every fourth.
    ProgressBar bar(200, "");
    std::string expected;
    // The first tick draws although its line equals that of count 0. After that only changes do: k
    // = 2 moves to 1 percent and draws, k = 3 is still 1 percent with no dot and does not, k = 4
    // brings 2 percent and the first dot.
    for (uint64_t k = 1; k <= 200; ++k)
        if (k == 1 || bar.line(k) != bar.line(k - 1)) expected += bar.line(k);
    testing::internal::CaptureStdout();
    for (int k = 0; k < 200; ++k) bar.tick();
    bar.redraw();  // an explicit redraw always draws
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected + bar.line(200));
    EXPECT_EQ(bar.count(), 200u);
}

TEST(RoundToNearestStep, Cases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> steps;
        double value;
        double expected;
        bool warns;
    };
    // A tie goes to the upper step (0.5 gives 1), values outside the range take the nearest end,
    // an empty list returns the value itself and NaN gives the first step. Unordered steps warn
    // only for some values: 2.5 in {0, 2, 1, 3} warns and comes back unchanged, while 1.5 in {0,
    // 2, 1} gives 1 silently.
    const Case cases[] = {
        {{0, 1, 2}, 0.5, 1, false},     {{0, 1, 2}, 0.49, 0, false},   {{0, 1, 2}, 1.7, 2, false},
        {{0, 1, 2}, -3, 0, false},      {{0, 1, 2}, 7, 2, false},      {{}, 4.2, 4.2, false},
        {{0, 2, 1, 3}, 2.5, 2.5, true}, {{0, 1, 0.5, 2}, 0.5, 1, false}, {{0, 2, 1}, 1.5, 1, false},
        {{0, 1, 2}, nan, 0, false},
    };
    for (const auto& c : cases) {
        // Captured anew for each case, so a warning is matched to the case that caused it.
        testing::internal::CaptureStderr();
        const double got = round_to_nearest_step(arma::vec(c.steps), c.value);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.expected) << c.value;
        EXPECT_EQ(err, c.warns ? "The array must be monotonically increasing\n" : "");
    }
}
