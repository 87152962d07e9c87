/*
 * Prints the generator changes of one snapshot and gathers snapshots into matrices with one row
 * per time index. The time series object is sized once from its time array and code list, and
 * set_row then fills it row by row in whatever order the caller likes. Rows not yet set stay zero
 * and so read as unsolved.
 */
#include "engine/simulations/curtailment/curtailment_results.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "engine/simulations/curtailment/curtailment_console.h"
#include "engine/simulations/curtailment/curtailment_messages.h"

namespace mivo {

// For displacements 0, 5 and -3 the order is -3, 5; the zero is skipped and the totals are down =
// -3 and up = 5. The down total keeps its minus sign.
void CurtailmentResults::print_totals(int32_t verbose) const {
    if (verbose <= 0) return;
    const arma::uword n = displacements.n_elem;
    // A full pass first, so that a NaN at the end cannot leave a half-printed list.
    for (arma::uword i = 0; i < n; ++i)
        if (std::isnan(displacements[i])) throw std::logic_error(curtailment_messages::kSortNaN);

    // Positions are sorted instead of values, so that each value can still be matched with its
    // code.
    std::vector<arma::uword> order(n);
    std::iota(order.begin(), order.end(), arma::uword{0});
    std::stable_sort(order.begin(), order.end(),
                     [this](arma::uword a, arma::uword b) { return displacements[a] < displacements[b]; });

    double up = 0.0, down = 0.0;
    for (const arma::uword i : order) {
        const double d = displacements[i];
        if (d == 0.0) continue;
        // The conditional yields a temporary string, which the constant reference keeps alive
        // until the end of the loop body.
        const std::string& code = i < generator_codes.size() ? generator_codes[i] : std::string();
        console_line(code, " ", d);
        if (d > 0.0)
            up += d;
        else
            down += d;
    }
    console_line("Total of ", down, " MW down and ", up, " MW up");
}

// The column counts read the member generator_codes, since the parameter has been moved from by
// then. This works only while that member is declared before the matrices.
CurtailmentTimeSeriesResults::CurtailmentTimeSeriesResults(const arma::vec& time_array_,
                                                           std::vector<std::string> codes)
    : time_array(time_array_),
      generator_codes(std::move(codes)),
      initial_dispatched_p(time_array_.n_elem, generator_codes.size(), arma::fill::zeros),
      redispatched_p(time_array_.n_elem, generator_codes.size(), arma::fill::zeros),
      displacements(time_array_.n_elem, generator_codes.size(), arma::fill::zeros),
      solved_values(time_array_.n_elem, arma::fill::zeros),
      iterations_performed(time_array_.n_elem, arma::fill::zeros) {}

// Both checks come before the first write, so a refused snapshot leaves the row as it was. Only
// the number of generators is compared, not their codes; the caller must keep the same generator
// order in all snapshots.
void CurtailmentTimeSeriesResults::set_row(uint64_t t, const CurtailmentResults& s) {
    const arma::uword g = generator_codes.size();
    if (t >= time_array.n_elem) throw std::out_of_range("curtailment results: time index out of range");
    if (s.initial_dispatched_p.n_elem != g || s.redispatched_p.n_elem != g || s.displacements.n_elem != g)
        throw std::invalid_argument("curtailment results: the snapshot has " +
                                    std::to_string(s.redispatched_p.n_elem) + " generators, the results " +
                                    std::to_string(g));
    // Snapshot vectors are columns and must be transposed to fit a row.
    initial_dispatched_p.row(t) = s.initial_dispatched_p.t();
    redispatched_p.row(t) = s.redispatched_p.t();
    displacements.row(t) = s.displacements.t();
    solved_values[t] = s.solved ? 1 : 0;
    iterations_performed[t] = s.iterations_performed;
}

}  // namespace mivo
