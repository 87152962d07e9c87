/*
 * Relieves one overloaded branch by lowering generators at buses that feed the overload and
 * raising assisting ones at buses that counter it. curtailment_reduce_overloads first obtains the
 * branch's sensitivity to each bus, directly or for the state after an outage, and then hands it
 * to the bag or the bus-by-bus strategy. Both strategies pass a remaining overload from step to
 * step, add their generator changes to a shared delta and stop once nothing remains. What is left
 * at the end decides whether the request counts as blocked.
 */
#include "engine/simulations/curtailment/redispatch.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "engine/simulations/curtailment/curtailment_console.h"
#include "engine/simulations/curtailment/curtailment_messages.h"

namespace mivo {

namespace msg = curtailment_messages;

namespace {

// Bus positions sorted stably by key, largest first. The library's NaN error
// when a key is NaN.
std::vector<uint64_t> order_descending(const arma::vec& key) {
    // Checked up front because a NaN key would break the strict ordering the sort relies on.
    if (key.has_nan()) throw std::logic_error(msg::kSortNaN);
    std::vector<uint64_t> order(key.n_elem);
    std::iota(order.begin(), order.end(), uint64_t{0});
    // Equal keys keep the lower bus position first, which makes the result repeatable.
    std::stable_sort(order.begin(), order.end(), [&key](uint64_t a, uint64_t b) { return key[a] > key[b]; });
    return order;
}

// Lowers generation at all qualifying buses first and raises assisting generators only for what is
// left. Returns the overload still unrelieved.
double bus_by_bus(const arma::vec& s, double direction, RedispatchContext& ctx, arma::vec& delta, double remaining) {
    const double threshold = ctx.options.ptdf_threshold;
    const arma::vec signed_s = s * direction;
    // After this product a positive value means that less generation at the bus relieves the
    // branch, whichever way the overload points.
    const std::vector<uint64_t> order = order_descending(signed_s);

    for (const uint64_t b : order) {
        if (remaining <= 0.0) break;
        if (!(signed_s[b] >= threshold)) continue;
        remaining = lower_bus_cascade(b, signed_s[b], ctx, delta, remaining);
    }
    if (remaining > 0.0) {
        // The same order read backwards starts with the most negative sensitivity, where raising
        // generation helps most.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const uint64_t b = *it;
            if (!(signed_s[b] <= -threshold)) continue;
            if (b >= ctx.bus_generators.size()) continue;
            std::vector<uint64_t> list;
            for (const uint64_t g : ctx.bus_generators[b])
                if (ctx.assisting_bus_rule(g)) list.push_back(g);
            // The sign is turned because the raise takes the sensitivity as a positive magnitude.
            if (!list.empty()) remaining = raise_assisting_generators(list, -signed_s[b], ctx, delta, remaining);
            if (remaining <= 0.0) break;
        }
    }
    return remaining;
}

enum class Band { Proportional, ReduceFirst, AlleviateFirst };

// Throws for any other text, the empty one included, before a generator has been moved.
Band parse_band(const std::string& text) {
    if (text == "proportional") return Band::Proportional;
    if (text == "reduce_first") return Band::ReduceFirst;
    if (text == "alleviate_first") return Band::AlleviateFirst;
    throw std::invalid_argument(msg::kWithinBand);
}

// Takes groups of buses with similar influence, strongest group first, and uses both lowering and
// raising inside a group before going on to the next. Returns the unrelieved overload, at least 0.
double in_bags(const arma::vec& s, double direction, RedispatchContext& ctx, arma::vec& delta, double remaining) {
    const Band band = parse_band(ctx.options.within_band);
    const double threshold = ctx.options.ptdf_threshold;
    const double pct = ctx.options.bag_pct;
    const arma::vec mag = arma::abs(s);
    const std::vector<uint64_t> order = order_descending(mag);

    // Bags of consecutive buses within (1 - bag_pct) of the bag's first one.
    std::vector<std::vector<uint64_t>> bags;
    double reference = 0.0;
    for (const uint64_t b : order) {
        // Magnitudes are descending, so no later bus can reach the threshold either.
        if (mag[b] < threshold) break;
        // The comparison is with the bag's first bus, not the previous one, so a bag cannot drift
        // downwards. With bag_pct 0.1 and magnitudes 0.50, 0.46 and 0.44 the limit is 0.45: the
        // first two share a bag and 0.44 opens the next.
        if (bags.empty() || !(mag[b] >= (1.0 - pct) * reference)) {
            bags.emplace_back();
            reference = mag[b];
        }
        bags.back().push_back(b);
    }

    for (const auto& bag : bags) {
        if (!(remaining > 0.0)) break;
        std::vector<uint64_t> down, up;
        for (const uint64_t b : bag) {
            const double v = s[b] * direction;
            if (v > 0.0)
                down.push_back(b);
            else if (v < 0.0)
                up.push_back(b);
        }
        std::stable_sort(up.begin(), up.end(),
                         [&](uint64_t a, uint64_t b) { return s[a] * direction < s[b] * direction; });
        const double cap = assisting_raise_capacity(up, s, ctx, direction);

        // m is the part of the overload asked of the lowering step. ReduceFirst leaves it at the
        // whole remainder.
        double m = remaining;
        // Reserves what raising can cover: with 20 remaining and a capacity of 8, lowering is
        // asked for 12. Lowering still runs first; the band only sets the shares.
        if (band == Band::AlleviateFirst) {
            m = std::max(remaining - cap, 0.0);
        } else if (band == Band::Proportional && cap > 0.0) {
            // Upper bound of the relief from lowering, sensitivity times positive output summed
            // over the buses. Asking the trial for this much shows how much lowering can really
            // deliver.
            double a = 0.0;
            for (const uint64_t b : down) {
                double out = 0.0;
                if (b < ctx.bus_generators.size())
                    for (const uint64_t g : ctx.bus_generators[b]) out += std::max(0.0, ctx.p[g]);
                a += std::fabs(s[b] * direction) * out;
            }
            // A trial on scratch flags and changes: nothing real moves.
            arma::vec trial_delta = delta;
            arma::Col<int32_t> trial_lowered(ctx.lowered.n_elem, arma::fill::zeros);
            const arma::Col<int32_t> trial_started = ctx.started;
            const double u =
                lower_bus_generators(down, s, ctx, trial_delta, trial_lowered, trial_started, direction, a);
            // The trial returns the part it could not deliver, so d is the achievable relief. With
            // d = 30, cap = 10 and 20 remaining, lowering is asked for 30 / 40 * 20 = 15 and 5 is
            // left for raising.
            const double d = a - u;
            const double t = cap + d;
            m = t > 0.0 ? d / t * remaining : remaining;
        }

        if (!down.empty() && m > 0.0) {
            const double u = lower_bus_generators(down, s, ctx, delta, direction, m);
            // Only the relief obtained is deducted: asked for 15 with 4 undelivered, 11 comes off.
            // The missing 4 stays in remaining and falls to the raises below.
            remaining -= m - u;
        }
        for (const uint64_t b : up) {
            if (!(remaining > 0.0)) break;
            if (b >= ctx.bus_generators.size()) continue;
            std::vector<uint64_t> list;
            for (const uint64_t g : ctx.bus_generators[b])
                if (ctx.assisting_bag_rule(g)) list.push_back(g);
            if (!list.empty())
                remaining = raise_assisting_generators(list, std::fabs(s[b] * direction), ctx, delta, remaining);
        }
    }
    // A step may relieve more than asked, so a negative remainder is cut to 0.
    return std::max(0.0, remaining);
}

}  // namespace

// Sensitivity of branch m to each bus once the outaged branches are gone, their flow being shifted
// onto m through the LODF. No value when the outage list is empty or the linear solve fails; the
// caller then reports the request as blocked.
std::optional<arma::vec> post_contingency_sensitivity(const arma::uvec& outaged, uint64_t m, const arma::mat& PTDF,
                                                      const arma::mat& LODF) {
    if (outaged.is_empty()) return std::nullopt;
    if (outaged.n_elem == 1) {
        const uint64_t k = outaged[0];
        // With a PTDF of 0.2 on m, 0.4 on k and an LODF of 0.5, the result is 0.2 + 0.5 * 0.4 =
        // 0.4.
        return arma::vec(PTDF.row(m).t() + LODF(m, k) * PTDF.row(k).t());
    }
    // With several outages, each one also shifts flow onto the others, so their factors cannot
    // simply be added. The diagonal is cleared because a branch's effect on itself is already the
    // 1 of the identity matrix.
    arma::mat M = LODF.submat(outaged, outaged);
    M.diag().zeros();
    // Transposed so that solving A x = b yields the combined factors of row m without forming an
    // inverse.
    const arma::mat A = (arma::eye(M.n_rows, M.n_cols) - M).t();
    const arma::uvec row_m = {m};
    const arma::vec b = LODF.submat(row_m, outaged).t();
    arma::vec x;
    if (!arma::solve(x, A, b)) return std::nullopt;
    arma::vec s = PTDF.row(m).t();
    for (arma::uword j = 0; j < outaged.n_elem; ++j) s += x[j] * PTDF.row(outaged[j]).t();
    return s;
}

// Kind 0 uses the plain PTDF row, kind 1 the row after the outages; any other kind is blocked.
// delta is sized and zeroed before these exits, so a caller can apply it in each case.
RedispatchResult curtailment_reduce_overloads(const RedispatchRequest& request, RedispatchContext& ctx,
                                              const arma::mat& PTDF, const arma::mat& LODF) {
    RedispatchResult result;
    result.delta.zeros(ctx.p.n_elem);

    arma::vec s;
    if (request.kind == 0) {
        s = PTDF.row(request.branch).t();
    } else if (request.kind == 1) {
        std::optional<arma::vec> row =
            post_contingency_sensitivity(request.outaged_branches, request.branch, PTDF, LODF);
        if (!row) {
            result.blocked = true;
            return result;
        }
        s = std::move(*row);
    } else {
        result.blocked = true;
        return result;
    }

    const int32_t verbose = ctx.options.verbose;
    if (verbose > 0) console_line("Trying to reduce ", request.overload, " at branch ", request.branch);

    double remaining = request.overload;
    if (ctx.options.bag_buses)
        remaining = in_bags(s, request.direction, ctx, result.delta, remaining);
    else
        remaining = bus_by_bus(s, request.direction, ctx, result.delta, remaining);

    // A blocked result can still carry the partial changes made so far in delta.
    if (remaining > 0.0) {
        result.blocked = true;
        if (verbose > 0) console_line("Overload at branch ", request.branch, " not solved. ", remaining, " remaining.");
    } else {
        result.blocked = false;
        if (verbose > 0) console_line("Congestion at branch ", request.branch, " cleared!");
    }
    return result;
}

}  // namespace mivo
