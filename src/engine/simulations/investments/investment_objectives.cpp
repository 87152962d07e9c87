/*
 * Turns solved simulations into fixed six-value vectors that an optimiser can compare. The power
 * flow path first derives four penalty scores and then adds the investment cost and a total; the
 * optimal power flow path averages prices over time and sums costs, shedding and fuel. Both return
 * the failure vector as soon as convergence is lacking, so a caller has to test for it before
 * adding vectors together.
 */
#include "engine/simulations/investments/investment_objectives.h"

#include <algorithm>
#include <cmath>

namespace mivo {

namespace {

// Sum of row t of M, 0 when M has no such row.
double row_sum(const arma::mat& M, uint64_t t) {
    if (t >= M.n_rows) return 0.0;
    double s = 0.0;
    for (arma::uword j = 0; j < M.n_cols; ++j) s += M(t, j);
    return s;
}

double sum_all(const arma::mat& M) {
    double s = 0.0;
    for (arma::uword j = 0; j < M.n_cols; ++j)
        for (arma::uword i = 0; i < M.n_rows; ++i) s += M(i, j);
    return s;
}

}  // namespace

std::array<double, 4> power_flow_scores(const NumericalCircuit& circuit, const NumericPowerFlowResults& results) {
    double losses = 0.0;
    for (arma::uword k = 0; k < results.losses.n_elem; ++k) losses += results.losses[k].real();

    const arma::vec& overload_cost = circuit.passive_branch_data.overload_cost;
    double overload = 0.0;
    const arma::uword nbr = std::min(results.loading.n_elem, overload_cost.n_elem);
    // Only the loading magnitude above 1 is charged: 1.2 at cost 10 adds 2, while 0.9 adds
    // nothing.
    for (arma::uword k = 0; k < nbr; ++k) overload += overload_cost[k] * std::max(std::abs(results.loading[k]) - 1.0, 0.0);

    const BusData& bus = circuit.bus_data;
    double module = 0.0;
    // The shortest vector sets the range, so no index runs past the end of a limit or cost vector.
    const arma::uword nv = std::min({results.V.n_elem, bus.cost_v.n_elem, bus.Vmin.n_elem, bus.Vmax.n_elem});
    for (arma::uword b = 0; b < nv; ++b) {
        const double vm = std::abs(results.V[b]);
        module += bus.cost_v[b] * (std::max(vm - bus.Vmax[b], 0.0) + std::max(bus.Vmin[b] - vm, 0.0));
    }

    double angle = 0.0;
    const arma::uword na = std::min({results.V.n_elem, bus.cost_a.n_elem, bus.angle_min.n_elem, bus.angle_max.n_elem});
    for (arma::uword b = 0; b < na; ++b) {
        // atan2 gives radians between -pi and pi, so the angle limits are compared on that scale.
        const double theta = std::atan2(results.V[b].imag(), results.V[b].real());
        angle += bus.cost_a[b] * (std::max(bus.angle_min[b] - theta, 0.0) + std::max(theta - bus.angle_max[b], 0.0));
    }
    return {losses, overload, module, angle};
}

InvestmentObjectives power_flow_step_objectives(const NumericalCircuit& circuit,
                                                const NumericPowerFlowResults& results, double capex) {
    if (!results.converged) return failed_investment_objectives();
    const auto s = power_flow_scores(circuit, results);
    // The total in the last position leaves capex out; capex stands alone in position 4.
    return {s[0], s[1], s[2], s[3], capex, s[0] + s[1] + s[2] + s[3]};
}

InvestmentObjectives opf_candidate_objectives(const OptimalPowerFlowResults& results,
                                              const std::vector<uint64_t>& time_indices, double capex) {
    if (time_indices.empty()) return failed_investment_objectives();
    for (const uint64_t t : time_indices)
        if (t >= results.converged.n_elem || results.converged[t] == 0) return failed_investment_objectives();

    double load_total = 0.0, weighted = 0.0, plain = 0.0;
    for (const uint64_t t : time_indices) {
        const double load = row_sum(results.load_power, t);
        double price = 0.0;
        const arma::mat& prices = results.bus_shadow_prices;
        // The step's price is the plain mean over the buses and stays 0 when there is no price row
        // for t.
        if (t < prices.n_rows && prices.n_cols > 0) price = row_sum(prices, t) / static_cast<double>(prices.n_cols);
        const double shed = row_sum(results.load_shedding, t);
        const double shed_cost = row_sum(results.load_shedding_cost, t);
        // Where load is shed, the price is capped at the shedding cost per unit shed: with 10 shed
        // at a cost of 500, a mean of 80 becomes 50.
        if (shed > 1e-12 && shed_cost > 0.0) price = std::min(price, shed_cost / shed);
        load_total += load;
        weighted += load * price;
        plain += price;
    }
    // Loads of 100 and 300 at prices 20 and 40 average to 14000 / 400 = 35. Without load the
    // weights would divide by zero, so the plain mean is used.
    const double average_price =
        load_total > 1e-12 ? weighted / load_total : plain / static_cast<double>(time_indices.size());
    double opex = 0.0;
    for (arma::uword i = 0; i < results.system_total_energy_cost.n_elem; ++i) opex += results.system_total_energy_cost[i];
    return {average_price, capex, opex, sum_all(results.load_shedding), sum_all(results.generator_shedding),
            sum_all(results.system_fuel)};
}

}  // namespace mivo
