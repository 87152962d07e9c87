/*
 * Searches for the acceptance masks of complex orders and blocks that give the highest welfare
 * with no accepted entry losing money. The search starts from one candidate that allows
 * everything; each pass clears its candidates on the workers, appends the results to the history
 * and builds the next candidates around the one or two leading history entries. Mask keys already
 * cleared are remembered, so no pass repeats one. Results are ranked by candidate position rather
 * than finishing time, so thread timing does not decide the ranking. The full result of the best
 * entry is held beside the history, which stores a reduced record.
 */
#include "engine/simulations/clearing/paradox_heuristic.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>

#include "engine/simulations/clearing/clearing_messages.h"
#include "utils/cancellation.h"
#include "utils/console.h"
#include "utils/parallel.h"

namespace mivo::clearing {

namespace {

namespace msg = clearing_messages;

// The steady clock does not follow changes of the system time, so the difference of two calls is a
// valid duration; a single value has no meaning on its own.
double now_s() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count()) /
           1e9;
}

// "  iter %zu: welfare=%.6e income_ok=%d losers=%d\n", independent of the locale.
std::string iteration_line(size_t count, const HeuristicIteration& it) {
    // The longest output, such as -1.234568e+308, takes 14 characters, so the conversion cannot
    // run out of room and its error code is not read.
    char number[64];
    const auto end = std::to_chars(number, number + sizeof(number), it.welfare, std::chars_format::scientific, 6).ptr;
    return "  iter " + std::to_string(count) + ": welfare=" + std::string(number, end) +
           " income_ok=" + (it.income_ok ? "1" : "0") + " losers=" + std::to_string(it.n_losers) + "\n";
}

// Entries count complex orders first, so block b is entry n_sco + b: with n_sco = 3, entry 4 is
// block 1.
bool allows(const HeuristicIteration& p, int32_t entry, int32_t n_sco) {
    return entry < n_sco ? p.sco_allowed[entry] != 0 : p.block_allowed[entry - n_sco] != 0;
}

// Estimated income ratio of each paradox entry that p does not allow, at p's
// prices; NaN for the others and where nothing would be sold.
std::vector<double> estimated_ratios(const ClearingInput& in, const HeuristicIteration& p) {
    const int32_t n_sco = in.n_sco();
    const size_t n_entries = static_cast<size_t>(n_sco) + in.n_blocks();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> ratio(n_entries, nan);
    // A clearing that ended without prices gives no estimate.
    if (p.prices_es.size() != static_cast<size_t>(in.n_periods()) ||
        p.prices_pt.size() != static_cast<size_t>(in.n_periods()))
        return ratio;
    std::vector<double> income(n_entries, 0.0), energy(n_entries, 0.0), cost(n_entries, 0.0);
    for (int32_t i = 0; i < in.n_orders(); ++i) {
        if (!in.is_sell[i]) continue;
        const int32_t e = paradox_entry(in, i);
        // Allowed entries already have measured values from the clearing itself; an estimate is
        // needed just for the forbidden ones.
        if (e < 0 || allows(p, e, n_sco)) continue;
        const double price = market_price(p.prices_es, p.prices_pt, in, i);
        // An order whose price is met sells its full power; otherwise it counts with its minimum,
        // which a block gives as a share of power and other orders as a quantity. With power 10,
        // block_mar 0.4 and order price 50, a market price of 45 gives 4 and a market price of 50
        // gives 10.
        double v = in.block_idx[i] < 0 ? in.mav[i] : in.block_mar[in.block_idx[i]] * in.power[i];
        if (in.price[i] <= price) v = in.power[i];
        v *= in.dt;
        income[e] += price * v;
        energy[e] += v;
        cost[e] += in.price[i] * v;
    }
    for (size_t e = 0; e < n_entries; ++e) {
        if (allows(p, static_cast<int32_t>(e), n_sco)) continue;
        // The income condition of a complex order is a fixed amount taken off once, not per unit
        // sold: income 500, cost 400, sco_mic 60 and energy 10 give a net of 40 and a ratio of 4.
        const double net = income[e] - cost[e] - (e < static_cast<size_t>(n_sco) ? in.sco_mic[e] : 0.0);
        ratio[e] = energy[e] > 0 ? net / energy[e] : nan;
    }
    return ratio;
}

// The moves offered around parent p: the losing cleared entries, the first
// `depth` cleared entries, and the `depth` most promising forbidden ones.
std::vector<Move> parent_moves(const ClearingInput& in, const HeuristicIteration& p, int32_t depth) {
    const std::vector<int32_t> cleared = paradoxical_indices(p);
    // Losing entries are collected without regard to `depth`, so each of them can be forbidden
    // even when there are many.
    std::vector<Move> a;
    for (int32_t e : cleared)
        if (p.paradox_net[e] < 0) a.push_back({'-', e});
    std::vector<Move> b;
    for (int32_t k = 0; k < depth && k < static_cast<int32_t>(cleared.size()); ++k) b.push_back({'-', cleared[k]});

    // NaN fails the comparison with 0 below, so the sort sees positive numbers alone and its
    // ordering stays valid.
    const std::vector<double> ratio = estimated_ratios(in, p);
    std::vector<int32_t> promising;
    for (size_t e = 0; e < ratio.size(); ++e)
        if (ratio[e] > 0) promising.push_back(static_cast<int32_t>(e));
    std::stable_sort(promising.begin(), promising.end(), [&](int32_t x, int32_t y) { return ratio[x] > ratio[y]; });
    for (int32_t k = 0; k < depth && k < static_cast<int32_t>(promising.size()); ++k)
        b.push_back({'+', promising[k]});

    // The losers stay in front because expand_candidates tries earlier moves first and may stop
    // before it reaches the later ones. A weak entry that is also a loser appears in both lists
    // and must be offered once, or combinations would pair a move with itself.
    std::vector<Move> moves = a;
    for (const Move& m : b) {
        const bool in_a =
            std::any_of(a.begin(), a.end(), [&](const Move& x) { return x.op == m.op && x.entry == m.entry; });
        if (!in_a) moves.push_back(m);
    }
    return moves;
}

}  // namespace

// ---------------------------------------------------------------- records

std::string Candidate::key() const {
    // The mask bytes are stored raw, not as digits, so the key can contain zero characters and
    // must be handled with its length. Masks of one book have fixed sizes, so two different
    // candidates cannot share a key.
    std::string k(sco_allowed.begin(), sco_allowed.end());
    k.append(block_allowed.begin(), block_allowed.end());
    return k;
}

// Status, flow and order ratios are not carried over, so a CandidateResult cannot be rebuilt from
// the history; runHeuristic keeps the best one separately for that reason.
HeuristicIteration::HeuristicIteration(const Candidate& c, const CandidateResult& r)
    : sco_allowed(c.sco_allowed),
      block_allowed(c.block_allowed),
      optimal(r.optimal),
      welfare(r.welfare),
      income_ok(r.income_ok),
      n_losers(r.n_losers),
      prices_es(r.prices_es),
      prices_pt(r.prices_pt),
      paradox_net(r.paradox_net),
      paradox_ratio(r.paradox_ratio),
      paradox_energy(r.paradox_energy),
      paradox_cleared(r.paradox_cleared),
      t_milp_s(r.t_milp_s),
      t_lp_s(r.t_lp_s) {}

void PassIncumbent::offer(double w, int32_t pos, const std::vector<double>& sol) {
    // A negative position means nothing is held yet, so the first offer is taken whatever its
    // welfare. With welfare 100 held from position 3, an equal offer from position 1 replaces it
    // and one from position 5 does not.
    const bool better = position < 0 || w > welfare || (w == welfare && pos < position);
    if (!better) return;
    welfare = w;
    position = pos;
    solution = sol;
}

// Uses the same ranking as offer, so the order in which the workers' results are merged does not
// matter. A worker that found no optimal clearing has position -1 and is passed over.
void PassIncumbent::merge(PassIncumbent&& other) {
    if (other.position < 0) return;
    const bool better = position < 0 || other.welfare > welfare || (other.welfare == welfare && other.position < position);
    if (better) *this = std::move(other);
}

// ---------------------------------------------------------------- ranking and candidates

int32_t best_iteration(const std::vector<HeuristicIteration>& h) {
    const auto n = static_cast<int32_t>(h.size());
    int32_t best = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (!h[i].income_ok) continue;
        // The strict comparison keeps the earliest entry on equal welfare.
        if (best < 0 || h[i].welfare > h[best].welfare) best = i;
    }
    if (best >= 0) return best;
    // An empty history also gives 0, so a caller must make sure there is an entry before using the
    // index.
    if (n <= 1) return 0;
    // A clearing that did not end optimal has no losers because it has no
    // measures at all: it never ranks before an optimal one.
    for (int32_t i = 0; i < n; ++i) {
        if (!h[i].optimal) continue;
        if (best < 0 || h[i].n_losers < h[best].n_losers ||
            (h[i].n_losers == h[best].n_losers && h[i].welfare > h[best].welfare))
            best = i;
    }
    return best >= 0 ? best : 0;
}

// The lowest ratio comes first, which lets parent_moves take the first `depth` entries as the
// weakest accepted ones.
std::vector<int32_t> paradoxical_indices(const HeuristicIteration& it) {
    std::vector<int32_t> cleared;
    for (size_t e = 0; e < it.paradox_cleared.size(); ++e)
        if (it.paradox_cleared[e]) cleared.push_back(static_cast<int32_t>(e));
    std::stable_sort(cleared.begin(), cleared.end(),
                     [&](int32_t x, int32_t y) { return it.paradox_ratio[x] < it.paradox_ratio[y]; });
    return cleared;
}

std::vector<Candidate> expand_candidates(const ClearingInput& in, const std::vector<HeuristicIteration>& history,
                                         const std::unordered_set<std::string>& visited,
                                         const HeuristicOptions& options) {
    std::vector<Candidate> out;
    if (history.empty()) return out;
    const size_t batch = static_cast<size_t>(std::max(options.batch, 1));
    const int32_t n_sco = in.n_sco();

    std::vector<int32_t> order(history.size());
    std::iota(order.begin(), order.end(), 0);
    // Among entries that fail the income test welfare alone decides here, while best_iteration
    // looks at the number of losers first, so the first parent can differ from the entry that
    // function returns.
    std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
        if (history[x].income_ok != history[y].income_ok) return history[x].income_ok;
        return history[x].welfare > history[y].welfare;
    });
    std::vector<int32_t> parents{order[0]};
    if (history.size() >= 2) parents.push_back(order[1]);

    // Two parents, or two sets of moves, can lead to the same masks; `visited` knows just the
    // candidates of earlier passes, so those of this call are tracked here.
    std::unordered_set<std::string> produced;
    for (size_t pi = 0; pi < parents.size(); ++pi) {
        if (pi > 0 && out.size() >= batch) break;
        const HeuristicIteration& p = history[parents[pi]];
        const std::vector<Move> moves = parent_moves(in, p, options.depth);
        const auto m = static_cast<int32_t>(moves.size());
        if (options.max_combo <= 0 || m == 0) continue;
        // Single moves come before pairs and pairs before triples, so a small batch is filled with
        // the candidates closest to the parent.
        for (int32_t s = 1; s <= std::min(m, options.max_combo); ++s) {
            // Holds s strictly ascending indices into moves, starting at 0, 1, ..., s - 1.
            std::vector<int32_t> pos(s);
            std::iota(pos.begin(), pos.end(), 0);
            while (true) {
                Candidate c{p.sco_allowed, p.block_allowed};
                for (int32_t k : pos) {
                    const Move& mv = moves[k];
                    const uint8_t v = mv.op == '+' ? 1 : 0;
                    if (mv.entry < n_sco)
                        c.sco_allowed[mv.entry] = v;
                    else
                        c.block_allowed[mv.entry - n_sco] = v;
                }
                std::string key = c.key();
                // The lookup in `visited` has to come first, because the insertion takes the key
                // over.
                if (!visited.count(key) && produced.insert(std::move(key)).second) {
                    out.push_back(std::move(c));
                    // The first parent can fill the whole batch; the second contributes only when
                    // room is left.
                    if (out.size() >= batch) return out;
                }
                // Next combination in lexicographic order.
                int32_t k = s - 1;
                while (k >= 0 && pos[k] == m - s + k) --k;
                // Each index has reached its highest value, so the combinations of this size are
                // used up.
                if (k < 0) break;
                // Raises the rightmost index that still can move and packs the later ones right
                // behind it: with m = 4 and s = 2, {0, 3} is followed by {1, 2}, and {2, 3} is the
                // last.
                ++pos[k];
                for (int32_t q = k + 1; q < s; ++q) pos[q] = pos[q - 1] + 1;
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------- the search

HeuristicResult runHeuristic(const ClearingInput& input, const HeuristicOptions& options) {
    // At least one iteration also guarantees a non-empty history, which the final lookup of the
    // best entry relies on.
    if (options.max_iter < 1) throw std::invalid_argument(msg::kMaxIter);
    validate_clearing_input(input);
    const double start = now_s();
    const double neg_inf = -std::numeric_limits<double>::infinity();
    HeuristicResult result;

    // A solve changes the bounds held in its model, so each worker needs a model of its own.
    const int32_t n_workers = std::max(options.n_threads, 1);
    std::vector<std::unique_ptr<ClearingModel>> models;
    models.reserve(n_workers);
    for (int32_t w = 0; w < n_workers; ++w) {
        models.push_back(std::make_unique<ClearingModel>(input, false, options.mip_rel_gap, options.time_limit_s));
        if (options.search_mip_rel_gap >= 0) models.back()->set_mip_rel_gap(options.search_mip_rel_gap);
    }

    std::vector<Candidate> candidates{
        Candidate{std::vector<uint8_t>(input.n_sco(), 1), std::vector<uint8_t>(input.n_blocks(), 1)}};
    std::unordered_set<std::string> visited;
    int32_t kept_index = -1;
    CandidateResult kept;
    double incumbent_welfare = neg_inf;
    std::vector<double> incumbent;
    double best_ok_welfare = neg_inf;
    int32_t stall = 0;
    auto& history = result.iterations;
    const auto max_iter = static_cast<size_t>(options.max_iter);

    while (true) {
        if (history.size() >= max_iter) break;
        // Keeps the history within max_iter: with a limit of 10 and 8 entries done, 5 candidates
        // are cut to 2.
        if (candidates.size() > max_iter - history.size()) candidates.resize(max_iter - history.size());
        for (const Candidate& c : candidates) visited.insert(c.key());

        const size_t n = candidates.size();
        // The workers read the incumbent through this pointer during the pass; it is replaced only
        // after they have finished.
        const std::vector<double>* hint = (options.use_hints && !incumbent.empty()) ? &incumbent : nullptr;
        std::vector<CandidateResult> results(n);
        std::atomic<int32_t> counter{0};
        std::mutex slot_lock;

        // Each worker keeps its own best; they are merged after the join.
        std::vector<PassIncumbent> worker_best(n_workers);
        auto heuristic_worker = [&](int32_t index) {
            ClearingModel& model = *models[index];
            while (true) {
                check_stop();
                const int32_t k = counter.fetch_add(1);
                if (k >= static_cast<int32_t>(n)) return;
                CandidateResult r = model.solve_candidate(candidates[k].sco_allowed, candidates[k].block_allowed, hint);
                // last_solution belongs to this candidate only if the solve ended optimal, and the
                // model's next optimal solve overwrites it, so it is copied out here.
                if (r.optimal) worker_best[index].offer(r.welfare, k, model.last_solution());
                std::lock_guard<std::mutex> guard(slot_lock);
                results[k] = std::move(r);
            }
        };

        if (options.n_threads > 1 && n > 1) {
            // One thread per worker index, each on its own model.
            const auto n_run = static_cast<int32_t>(std::min<size_t>(n_workers, n));
            ParallelFor<int32_t>(0, n_run, heuristic_worker, static_cast<unsigned>(n_run));
        } else {
            heuristic_worker(0);
        }
        PassIncumbent pass_best;
        for (auto& w : worker_best) pass_best.merge(std::move(w));

        const size_t pass_start = history.size();
        // Results enter the history in candidate order, whichever worker finished first, so
        // indices and tie-breaks are reproducible.
        for (size_t k = 0; k < n; ++k) {
            history.emplace_back(candidates[k], results[k]);
            if (options.verbose) write_stdout(iteration_line(history.size(), history.back()));
        }

        const int32_t y = best_iteration(history);
        // The results vector covers this pass alone, so the full result must be saved now: with
        // pass_start 5 and y = 7 it is results[2].
        if (y != kept_index && static_cast<size_t>(y) >= pass_start) {
            kept = results[y - pass_start];
            kept_index = y;
        }
        // The incumbent may come from a clearing that fails the income test, since it serves just
        // as a starting point for later solves.
        if (options.use_hints && pass_best.position >= 0 && pass_best.welfare > incumbent_welfare) {
            incumbent_welfare = pass_best.welfare;
            incumbent = std::move(pass_best.solution);
        }

        candidates.clear();
        // Forbidding entries can only narrow the choices of the first, unrestricted clearing, so
        // once that one passes the income test no other candidate can beat it beyond the solver's
        // gap.
        if (history.size() == 1 && history[0].income_ok) break;
        double best_ok = neg_inf;
        for (const auto& it : history)
            if (it.income_ok) best_ok = std::max(best_ok, it.welfare);
        // Welfare must rise by more than 1 over the level of the last reset, so small gains add
        // up: from 100, a pass at 100.6 counts as a stall and a later one at 101.2 resets the
        // count. Passes without any passing clearing count as stalls too.
        if (best_ok > best_ok_welfare + 1) {
            best_ok_welfare = best_ok;
            stall = 0;
        } else {
            ++stall;
        }
        if (stall >= options.patience || history.size() >= max_iter) break;

        candidates = expand_candidates(models[0]->input(), history, visited, options);
        // No candidates means that the moves around the current parents lead only to masks already
        // cleared.
        if (candidates.empty()) break;
    }

    result.best = best_iteration(history);
    const HeuristicIteration& best = history[result.best];
    // The search ran with its own gap, so the winner is cleared once more with the requested one;
    // its welfare and prices can therefore differ from those in the history.
    if (options.search_mip_rel_gap >= 0) {
        models[0]->set_mip_rel_gap(options.mip_rel_gap);
        const std::vector<double>* hint = (options.use_hints && !incumbent.empty()) ? &incumbent : nullptr;
        result.best_result = models[0]->solve_candidate(best.sco_allowed, best.block_allowed, hint);
    } else if (result.best == kept_index) {
        result.best_result = std::move(kept);
    } else {
        result.best_result = models[0]->solve_candidate(best.sco_allowed, best.block_allowed, nullptr);
    }
    result.t_total_s = now_s() - start;
    return result;
}

}  // namespace mivo::clearing
