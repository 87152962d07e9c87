#include "engine/simulations/power_flow/island_pf.h"

#include <complex>
#include <stdexcept>
#include <vector>

#include "engine/numerical_circuit/bus_injections.h"
#include "engine/numerical_circuit/islands.h"
#include "engine/simulations/power_flow/numerical_methods/method_support.h"
#include "engine/simulations/power_flow/pf_driver_messages.h"
#include "engine/simulations/power_flow/pf_run_log.h"
#include "engine/simulations/power_flow/single_island_pf.h"

namespace mivo {

arma::cx_vec turned_flat_start(arma::cx_vec V0, const arma::uvec& vd) {
    const double angle = method_support::reference_angle(V0, vd);
    if (angle == 0.0) return V0;
    std::vector<char> slack(V0.n_elem, 0);
    for (const arma::uword d : vd)
        if (d < V0.n_elem) slack[d] = 1;
    for (arma::uword i = 0; i < V0.n_elem; ++i)
        if (!slack[i] && (V0[i].imag() != 0.0 || V0[i].real() < 0.0)) return V0;
    const std::complex<double> turn = std::polar(1.0, angle);
    for (arma::uword i = 0; i < V0.n_elem; ++i)
        if (!slack[i]) V0[i] *= turn;
    return V0;
}

NumericPowerFlowResults island_power_flow(const NumericalCircuit& nc, const PowerFlowOptions& options,
                                          const std::optional<arma::cx_vec>& V_guess,
                                          const std::optional<arma::cx_vec>& Sbus_input, PfIslandCache* cache,
                                          PfRunLog* log, std::vector<arma::uword>* flow_slack,
                                          NotConverged* not_converged) {
    if (!log) not_converged = nullptr;  // the names come from the log
    const uint64_t nbus = nc.bus_data.nbus;
    if (V_guess && V_guess->n_elem < nbus) throw std::out_of_range(pf_driver_messages::kVoltageGuessTooShort);
    if (Sbus_input && Sbus_input->n_elem < nbus) throw std::out_of_range(pf_driver_messages::kSbusInputTooShort);

    // With every angle at zero, droop-controlled links carry their set-point.
    const HvdcFlows hvdc = compute_hvdc_flows(nc.hvdc_data, arma::vec(nbus, arma::fill::zeros), nc.Sbase);

    Logger logger;  // what reaches the caller goes on through log
    IslandList copies;
    const std::vector<const NumericalCircuit*> islands =
        cache ? std::vector<const NumericalCircuit*>{&nc}
              : islands_to_solve(nc, logger, options.ignore_single_node_islands, false, copies, true,
                                 log ? &log->names() : nullptr);

    // The circuit itself as its only island: its result is taken over whole
    // (the same as writing it at every position).
    const bool whole = islands.size() == 1 && islands.front() == &nc;
    NumericPowerFlowResults results(whole ? 0 : nbus, whole ? 0 : nc.passive_branch_data.nelm, nc.hvdc_data.nelm,
                                    nc.vsc_data.nelm);
    for (const NumericalCircuit* island_ptr : islands) {
        const NumericalCircuit& island = *island_ptr;
        const arma::uvec& buses = island.bus_data.original_idx;
        const arma::cx_vec Sbus = Sbus_input ? arma::cx_vec(Sbus_input->elem(buses)) : island.get_power_injections_pu();
        const SimulationIndices indices(arma::real(Sbus), island.bus_data.bus_types);
        note_flow_chosen_slack(island, indices, flow_slack, log);
        if (log && options.distributed_slack) warn_unusable_slack_weights(island, log->names(), logger);
        const arma::cx_vec V0 =
            turned_flat_start(V_guess ? arma::cx_vec(V_guess->elem(buses)) : island.bus_data.Vbus, indices.vd);
        const arma::vec P = hvdc.Pbus.elem(buses);
        // The circuit itself (no copy) may keep out-of-service branch rows.
        NumericPowerFlowResults r =
            limited_features_power_flow(island, indices, options, V0, Sbus, P, logger, &island == &nc, cache,
                                        log ? &log->names() : nullptr);
        if (not_converged) {
            NotConverged& n = *not_converged;
            ++n.islands;
            if (!r.converged) {
                n.buses.insert(n.buses.end(), buses.begin(), buses.end());
                if (n.failed++ == 0) {
                    n.first = log->names().bus(island, 0);
                    // Without a slack bus no method runs; otherwise every one of the list ran.
                    if (!indices.vd.is_empty()) n.methods = method_list_text(limited_features_methods(options));
                    n.mismatch = r.norm_f;
                }
            }
        }
        if (whole)
            results.take_whole_island(std::move(r));
        else
            results.apply_from_island(r, buses, island.passive_branch_data.original_idx,
                                      island.hvdc_data.original_idx, island.vsc_data.original_idx);
    }

    if (log) log->forward(logger);

    // Powers entering each link at its two ends and its losses, MW.
    results.Sf_hvdc = arma::cx_vec(-hvdc.Pf * nc.Sbase, arma::vec(hvdc.Pf.n_elem, arma::fill::zeros));
    results.St_hvdc = arma::cx_vec(-hvdc.Pt * nc.Sbase, arma::vec(hvdc.Pt.n_elem, arma::fill::zeros));
    results.loading_hvdc = -hvdc.loading;  // by the power entering at the from end, as Sf_hvdc
    results.losses_hvdc = arma::cx_vec(hvdc.losses * nc.Sbase, arma::vec(hvdc.losses.n_elem, arma::fill::zeros));
    return results;
}

}  // namespace mivo
