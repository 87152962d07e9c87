#include "engine/optimization/highs_interface.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "Highs.h"
#include "engine/optimization/lp_messages.h"
#include "utils/cancellation.h"
#include "utils/console.h"
#include "utils/parallel.h"

namespace mivo {

namespace {

namespace msg = lp_messages;

constexpr HighsCallbackType kInterruptCallbacks[] = {kCallbackSimplexInterrupt, kCallbackIpmInterrupt,
                                                     kCallbackMipInterrupt};

constexpr double kInfinity = 1e20;     // what HiGHS treats as infinite
constexpr double kDropBelow = 1e-12;   // smaller coefficients stay out of the matrix
constexpr double kReportAbove = 1e15;  // coefficients announced as model errors

void check_columns(const LpExp& e, size_t n_cols) {
    for (const auto& [column, c] : e.coefficients)
        if (column >= n_cols) msg::throw_outside("column", column, "a model", n_cols, "columns");
}

// The HiGHS problem of the model: columns, rows, a column-wise matrix built
// in two passes over the rows, and the objective.
HighsLp build_lp(const LpModel& model) {
    const auto& vars = model.vars();
    const auto& rows = model.constraints();
    const size_t n_cols = vars.size();
    const size_t n_rows = rows.size();
    for (const auto& c : rows) check_columns(c->expr, n_cols);
    check_columns(model.get_objective(), n_cols);

    HighsLp lp;
    lp.num_col_ = static_cast<HighsInt>(n_cols);
    lp.num_row_ = static_cast<HighsInt>(n_rows);
    lp.col_cost_.assign(n_cols, 0.0);
    lp.col_lower_.resize(n_cols);
    lp.col_upper_.resize(n_cols);
    for (size_t j = 0; j < n_cols; ++j) {
        lp.col_lower_[j] = vars[j]->lb;
        lp.col_upper_[j] = vars[j]->ub;
        if (vars[j]->is_int) {
            if (lp.integrality_.empty()) lp.integrality_.assign(n_cols, HighsVarType::kContinuous);
            lp.integrality_[j] = HighsVarType::kInteger;
        }
    }

    // First pass: row bounds and the count of kept terms per column.
    lp.row_lower_.resize(n_rows);
    lp.row_upper_.resize(n_rows);
    std::vector<HighsInt> count(n_cols, 0);
    for (size_t i = 0; i < n_rows; ++i) {
        check_stop_every(i);
        const LpCst& c = *rows[i];
        for (const auto& [column, x] : c.expr.coefficients) {
            if (x > kReportAbove) write_stdout(std::string(msg::kLargeCoefficient) + c.name + "\n");
            if (std::abs(x) > kDropBelow) ++count[column];
        }
        const double v = c.val_total();
        switch (c.sense) {
            case LpConstraintType::LEQ:
                lp.row_lower_[i] = -kInfinity;
                lp.row_upper_[i] = v;
                break;
            case LpConstraintType::GEQ:
                lp.row_lower_[i] = v;
                lp.row_upper_[i] = kInfinity;
                break;
            case LpConstraintType::EQ:
                lp.row_lower_[i] = v;
                lp.row_upper_[i] = v;
                break;
            default:
                throw std::runtime_error(msg::kUnhandledConstraintType);
        }
    }

    HighsSparseMatrix& a = lp.a_matrix_;
    a.format_ = MatrixFormat::kColwise;
    a.num_col_ = lp.num_col_;
    a.num_row_ = lp.num_row_;
    a.start_.assign(n_cols + 1, 0);
    for (size_t j = 0; j < n_cols; ++j) a.start_[j + 1] = a.start_[j] + count[j];
    const auto nnz = static_cast<size_t>(a.start_[n_cols]);
    a.index_.resize(nnz);
    a.value_.resize(nnz);

    // Second pass: every kept term at the next free place of its column, so
    // each column lists its rows in increasing order.
    std::vector<HighsInt> next(a.start_.begin(), a.start_.end() - 1);
    for (size_t i = 0; i < n_rows; ++i) {
        check_stop_every(i);
        for (const auto& [column, x] : rows[i]->expr.coefficients) {
            if (!(std::abs(x) > kDropBelow)) continue;
            const auto p = static_cast<size_t>(next[column]++);
            a.index_[p] = static_cast<HighsInt>(i);
            a.value_[p] = x;
        }
    }

    for (const auto& [column, x] : model.get_objective().coefficients)
        if (std::abs(x) > kDropBelow) lp.col_cost_[column] = x;
    lp.offset_ = model.get_objective().offset;
    lp.sense_ = model.sense() == LpSense::MAXIMIZE ? ObjSense::kMaximize : ObjSense::kMinimize;
    return lp;
}

// The solver's vector when it has the model's length; otherwise the zeros stay.
void copy_if_sized(std::vector<double>& target, const std::vector<double>& source) {
    if (source.size() == target.size()) target = source;
}

// HiGHS asks its interrupt callbacks only once it iterates: its presolve
// asks none, and on a large model it runs for most of a second of its own
// work (several seconds on a busy machine). A study's solve of a model with
// at least this many matrix entries runs on a runner thread of the library,
// so that the study's thread keeps polling meanwhile and can leave it on a
// stop.
constexpr size_t kRunnerEntries = 10000;

// How often the waiting thread polls, and how long it waits after a stop for
// the run to reach HiGHS's next interrupt point before it leaves the run.
constexpr std::chrono::milliseconds kRunPollInterval{20};
constexpr std::chrono::milliseconds kRunStopGrace{50};

// One HiGHS object and its run on a runner thread. The runner holds the run
// until it ends, so a run left behind on a stop still has all it uses.
struct RunnerJob {
    Highs highs;
    int threads = 0;  // the run's "threads" option
    // The model, handed to HiGHS on the runner so that HiGHS's copy of it
    // is made where it is solved; refused: HiGHS did not take it.
    std::optional<HighsLp> lp;
    bool refused = false;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    HighsStatus status = HighsStatus::kError;
    std::exception_ptr error;
};

// The runner threads of the process. HiGHS keeps its worker team per
// calling thread and ends it with that thread, so the large runs are handed
// to threads that live as long as the process: a team is made once per
// runner, not once per run. A runner serves runs of one "threads" option (a
// team keeps the size it was made with); a run takes an idle runner of its
// option, and a new one starts only when every such runner is busy (runs of
// several threads at once). A run left behind on a stop keeps its runner
// until HiGHS's next interrupt point; the next run waits for it first, so
// left runs never pile up. The runners are joined at exit.
class HighsRunners {
public:
    static HighsRunners& instance() {
        static HighsRunners runners;
        return runners;
    }

    // Hands the run to an idle runner of its option, or to a new one, once
    // no left run is going on; a stop while it waits for one throws
    // StudyInterrupted.
    void start(std::shared_ptr<RunnerJob> run) {
        std::unique_lock<std::mutex> lock(mutex_);
        forget_after_fork();
        while (left_ > 0) {
            if (idle_.wait_for(lock, kRunPollInterval, [&] { return left_ == 0; })) break;
            lock.unlock();
            const bool stop = stop_requested();  // may run foreign code: never under the mutex
            lock.lock();
            if (stop) throw StudyInterrupted();
        }
        Runner* runner = nullptr;
        for (const auto& r : runners_)
            if (r->threads == run->threads && !r->job) {
                runner = r.get();
                break;
            }
        if (runner == nullptr) {
            runners_.push_back(std::make_unique<Runner>());
            runner = runners_.back().get();
            runner->threads = run->threads;
            try {
                runner->thread = std::thread([this, runner] { serve(*runner); });
            } catch (...) {
                runners_.pop_back();  // no thread would serve it
                throw;
            }
            ++started_;
        }
        runner->job = std::move(run);
        runner->wake.notify_one();
    }

    // The run was left on a stop: the next run waits until it has ended.
    void note_left(const std::shared_ptr<RunnerJob>& run) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& r : runners_)
            if (r->job == run) {
                r->left = true;
                ++left_;
            }
    }

    uint64_t started() {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }

    ~HighsRunners() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            forget_after_fork();
            quit_ = true;
            for (const auto& r : runners_) r->wake.notify_one();
        }
        for (const auto& r : runners_) r->thread.join();
    }

private:
    struct Runner {
        std::thread thread;
        int threads = 0;
        std::condition_variable wake;
        std::shared_ptr<RunnerJob> job;  // null while idle
        bool left = false;                  // its job was left on a stop
    };

    void serve(Runner& runner) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            runner.wake.wait(lock, [&] { return quit_ || runner.job; });
            if (!runner.job) break;
            std::shared_ptr<RunnerJob> run = runner.job;
            lock.unlock();
            HighsStatus status = HighsStatus::kError;
            std::exception_ptr error;
            try {
                if (run->lp && run->highs.passModel(std::move(*run->lp)) == HighsStatus::kError)
                    run->refused = true;
                else
                    status = run->highs.run();
                run->lp.reset();
            } catch (...) {
                error = std::current_exception();
            }
            // Idle again before the caller hears of the end, so that its next
            // run finds this runner free.
            lock.lock();
            runner.job.reset();
            if (runner.left) {
                runner.left = false;
                if (--left_ == 0) idle_.notify_all();
            }
            lock.unlock();
            {
                std::lock_guard<std::mutex> run_lock(run->mutex);
                run->status = status;
                run->error = error;
                run->done = true;
                run->ended.notify_all();
            }
            run.reset();  // a run left on a stop ends here, outside the mutex
            lock.lock();
        }
        lock.unlock();
        // The team of this thread ends with it: joined, not left running.
        Highs::resetGlobalScheduler(true);
    }

    // A child forked from a process with runners has none of their threads:
    // it starts again with runners of its own.
    void forget_after_fork() {
        const pid_t pid = ::getpid();
        if (pid == pid_) return;
        // Its parent's threads: their objects are never destroyed here (a
        // joinable thread object may not be).
        for (auto& r : runners_) (void)r.release();
        runners_.clear();
        left_ = 0;
        pid_ = pid;
    }

    std::mutex mutex_;
    std::condition_variable idle_;  // left_ fell to 0
    std::vector<std::unique_ptr<Runner>> runners_;
    uint64_t left_ = 0;
    uint64_t started_ = 0;
    bool quit_ = false;
    pid_t pid_ = ::getpid();
};

// highs.run() of a study, interruptible in every phase (see kRunnerEntries):
// the calling thread waits for the run on a runner and polls the stop; on a
// stop the run is asked to end, and when it does not end within
// kRunStopGrace the call throws StudyInterrupted and leaves the run to end on
// its runner.
HighsStatus run_on_runner(const std::shared_ptr<RunnerJob>& run) {
    run->highs.setCallback([state = run.get()](int, const std::string&, const HighsCallbackOutput*,
                                               HighsCallbackInput* in, void*) {
        if (in != nullptr && state->stop.load(std::memory_order_relaxed)) in->user_interrupt = true;
    });
    for (const HighsCallbackType type : kInterruptCallbacks) run->highs.startCallback(type);
    HighsRunners& runners = HighsRunners::instance();
    runners.start(run);
    std::unique_lock<std::mutex> lock(run->mutex);
    while (!run->ended.wait_for(lock, kRunPollInterval, [&] { return run->done; })) {
        // The poll may run foreign code: never under the run's mutex.
        lock.unlock();
        const bool stop = stop_requested();
        lock.lock();
        if (!stop) continue;
        run->stop.store(true, std::memory_order_relaxed);
        if (run->ended.wait_for(lock, kRunStopGrace, [&] { return run->done; })) break;
        lock.unlock();
        runners.note_left(run);
        throw StudyInterrupted();
    }
    lock.unlock();
    if (run->error) std::rethrow_exception(run->error);
    return run->status;
}

}  // namespace

HighsStopGuard::HighsStopGuard(Highs& highs) {
    StopToken* const token = current_stop_token();
    if (token == nullptr) return;
    // HiGHS may call back from threads of its own: only the study's thread
    // asks the study's poll, the others read the shared flag.
    const std::thread::id owner = std::this_thread::get_id();
    highs.setCallback([token, owner](int, const std::string&, const HighsCallbackOutput*, HighsCallbackInput* in,
                                     void*) {
        const bool stop = std::this_thread::get_id() == owner ? stop_requested() : token->requested();
        if (stop && in != nullptr) in->user_interrupt = true;
    });
    for (const HighsCallbackType type : kInterruptCallbacks) highs.startCallback(type);
    highs_ = &highs;
}

HighsStopGuard::~HighsStopGuard() {
    if (highs_ == nullptr) return;
    for (const HighsCallbackType type : kInterruptCallbacks) highs_->stopCallback(type);
    highs_->setCallback(HighsCallbackFunctionType(nullptr));
}

uint64_t highs_runner_threads_started() { return HighsRunners::instance().started(); }

int highs_thread_count() {
#ifdef MIVO_SANITIZE_THREAD
    return 1;
#else
    return detail::in_worker_thread() ? 1 : 0;
#endif
}

LpResult HighsInterface(const LpModel& model, bool verbose) {
    auto say = [verbose](const char* text) {
        if (verbose) write_stdout(text);
    };

    say("initializing highs...\n");
    const auto run = std::make_shared<RunnerJob>();
    Highs& highs = run->highs;
    highs.setOptionValue("log_to_console", verbose);
    highs.setOptionValue("mip_report_level", 0);
    highs.setOptionValue("output_flag", verbose);
    run->threads = highs_thread_count();
    highs.setOptionValue("threads", run->threads);

    say("creating model...\n");
    HighsLp lp = build_lp(model);
    const auto entries = static_cast<size_t>(lp.a_matrix_.start_.back());

    LpResult result(model.n_cols(), model.n_rows());

    auto refused = [&] {
        // HiGHS refuses the model (e.g. a matrix value of magnitude 1e15 or
        // more): nothing is run.
        say("status: Model error...\n");
        result.status = 3;
        result.status_name = highs.modelStatusToString(HighsModelStatus::kModelError);
        say("Done!\n");
        return result;
    };
    say("loading model...\n");
    check_stop();
    // A large model of a study goes to a runner (see kRunnerEntries),
    // which also hands it to HiGHS: HiGHS's copy is then made where it is
    // solved.
    const bool on_runner = current_stop_token() != nullptr && entries >= kRunnerEntries;
    if (on_runner) {
        run->lp = std::move(lp);
    } else if (highs.passModel(std::move(lp)) == HighsStatus::kError) {
        return refused();
    }

    say("Solving...\n");
    check_stop();
    HighsStatus run_status;
    if (on_runner) {
        run_status = run_on_runner(run);
        if (run->refused) return refused();
    } else {
        const HighsStopGuard stop_guard(highs);
        run_status = highs.run();
    }
    check_stop();
    say("Collecting results...\n");
    const HighsModelStatus model_status = highs.getModelStatus();

    if (run_status == HighsStatus::kError && model_status != HighsModelStatus::kModelError) {
        say("Highs failed :(\n");
        result.status_name = "not ok";
        result.status = 6;
        say("Done!\n");
        return result;
    }

    say("status: ok...\n");
    result.status_name = highs.modelStatusToString(model_status);
    switch (model_status) {
        case HighsModelStatus::kModelError:
            say("status: Model error...\n");
            result.status = 3;
            break;
        case HighsModelStatus::kOptimal: {
            say("status: optimal...\n");
            result.acceptable = true;
            result.optimal = true;
            result.status = 0;
            result.objective = highs.getInfo().objective_function_value;
            const HighsSolution& s = highs.getSolution();
            if (s.value_valid) {
                copy_if_sized(result.col_primal, s.col_value);
                copy_if_sized(result.row_primal, s.row_value);
            }
            if (s.dual_valid) {
                copy_if_sized(result.col_dual, s.col_dual);
                copy_if_sized(result.row_dual, s.row_dual);
            }
            break;
        }
        case HighsModelStatus::kInfeasible:
            say("status: infeasible...\n");
            result.status = 1;
            break;
        case HighsModelStatus::kUnbounded:
            say("status: unbounded...\n");
            result.status = 2;
            break;
        case HighsModelStatus::kIterationLimit:
            say("status: iteration limit...\n");
            result.status = 4;
            break;
        default:
            if (verbose) write_stdout("status: another status " + result.status_name + "\n");
            result.status = 5;
            break;
    }
    say("Done!\n");
    return result;
}

}  // namespace mivo
