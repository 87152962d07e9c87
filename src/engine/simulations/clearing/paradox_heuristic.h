#pragma once
// The search for the best clearing in which no accepted block or complex
// order loses money: candidates allow or forbid paradox entries (complex
// orders first, then blocks) around the best clearings found so far; each
// pass clears its candidates in parallel, one ClearingModel per worker.

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/simulations/clearing/clearing_input.h"
#include "engine/simulations/clearing/clearing_model.h"

namespace mivo::clearing {

// Which complex orders and blocks may be accepted (1) or not (0).
struct Candidate {
    std::vector<uint8_t> sco_allowed;
    std::vector<uint8_t> block_allowed;

    // The bytes of sco_allowed followed by those of block_allowed.
    std::string key() const;
};

struct HeuristicIteration {
    std::vector<uint8_t> sco_allowed;
    std::vector<uint8_t> block_allowed;
    bool optimal = false;
    double welfare = 0.0;
    bool income_ok = false;
    int32_t n_losers = 0;
    std::vector<double> prices_es;
    std::vector<double> prices_pt;
    std::vector<double> paradox_net;
    std::vector<double> paradox_ratio;
    std::vector<double> paradox_energy;
    std::vector<uint8_t> paradox_cleared;
    double t_milp_s = 0.0;
    double t_lp_s = 0.0;

    HeuristicIteration() = default;
    HeuristicIteration(const Candidate& candidate, const CandidateResult& result);
};

struct HeuristicResult {
    std::vector<HeuristicIteration> iterations;
    int32_t best = -1;
    CandidateResult best_result;
    double t_total_s = 0.0;
};

struct Move {
    char op = '+';  // '+' allow, '-' forbid
    int32_t entry = 0;
};

// The best optimal clearing of a pass, chosen the same way whatever the order
// in which the workers finish: the highest welfare, on equal welfare the
// lowest candidate position.
struct PassIncumbent {
    double welfare = -std::numeric_limits<double>::infinity();
    int32_t position = -1;
    std::vector<double> solution;

    // Takes the offered clearing when it ranks before the held one.
    void offer(double w, int32_t pos, const std::vector<double>& sol);
    void merge(PassIncumbent&& other);
};

// Runs the search. std::invalid_argument "max_iter must be at least 1"
// before any model is built.
HeuristicResult runHeuristic(const ClearingInput& input, const HeuristicOptions& options);

// The index of the best entry: the highest welfare among income_ok entries;
// otherwise, among optimal entries, the fewest losers, then the highest
// welfare; earliest on ties. A history without any optimal entry (and an
// empty one) gives 0.
int32_t best_iteration(const std::vector<HeuristicIteration>& history);

// The cleared paradox entries of a clearing, by paradox_ratio ascending
// (entry order among equals).
std::vector<int32_t> paradoxical_indices(const HeuristicIteration& iteration);

// The next candidates around the one or two best entries of the history,
// none of them in `visited`.
std::vector<Candidate> expand_candidates(const ClearingInput& input, const std::vector<HeuristicIteration>& history,
                                         const std::unordered_set<std::string>& visited,
                                         const HeuristicOptions& options);

}  // namespace mivo::clearing
