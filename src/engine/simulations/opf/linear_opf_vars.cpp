/*
 * Sizes the containers on both sides of one group's linear OPF: the matrices of LP atoms filled
 * while the model is built, and the numeric arrays that hold its results. Both use one row per
 * local time index and one column per element, so an entry keeps its position from model to
 * result. The constructor shapes all atom matrices at once, while each result record is shaped by
 * its own resize, which also discards earlier values.
 */
#include "engine/simulations/opf/linear_opf_vars.h"

#include <utility>

namespace mivo {

// The fuel, emission and technology counts are only stored here; no atom matrix is sized by them.
LinearOpfVars::LinearOpfVars(uint64_t nt_, uint64_t nbus_, uint64_t ngen_, uint64_t nbat_, uint64_t nload_,
                             uint64_t nbr_, uint64_t nhvdc_, uint64_t nvsc_, uint64_t nfluid_nodes_,
                             uint64_t nfluid_paths_, uint64_t nfluid_injections_, uint64_t ncapacity_nodes_,
                             uint64_t nfuels_, uint64_t nemissions_, uint64_t ntech_)
    : nt(nt_),
      nbus(nbus_),
      ngen(ngen_),
      nbat(nbat_),
      nload(nload_),
      nbr(nbr_),
      nhvdc(nhvdc_),
      nvsc(nvsc_),
      nfluid_nodes(nfluid_nodes_),
      nfluid_paths(nfluid_paths_),
      nfluid_injections(nfluid_injections_),
      ncapacity_nodes(ncapacity_nodes_),
      nfuels(nfuels_),
      nemissions(nemissions_),
      ntech(ntech_) {
    // With nt_ = 24, m(5) gives a 24 x 5 matrix; a family with no devices gets zero columns but
    // keeps its 24 rows.
    const auto m = [nt_](uint64_t cols) { return LpMat(nt_, cols); };
    // The braces fill members in the order the struct declares them. Reordering or inserting a
    // member in the header can still compile while giving a matrix the wrong width; here only the
    // last one has a column per capacity node instead of per bus.
    bus = {m(nbus), m(nbus), m(nbus), m(nbus), m(nbus), m(nbus), m(ncapacity_nodes)};
    load = {m(nload), m(nload), m(nload)};
    gen = {m(ngen), m(ngen), m(ngen), m(ngen), m(ngen), m(ngen), m(ngen), m(ngen), m(ngen)};
    battery = {m(nbat), m(nbat), m(nbat), m(nbat), m(nbat), m(nbat), m(nbat), m(nbat), m(nbat), m(nbat)};
    // Rates are plain numbers rather than atoms, so they start as zeros, and the contingency list
    // starts empty because its length is not known from the counts.
    branch = {m(nbr), m(nbr), m(nbr), m(nbr), m(nbr), m(nbr), m(nbr), m(nbr), m(nbr),
              arma::mat(nt, nbr, arma::fill::zeros), {}};
    hvdc = {m(nhvdc), arma::mat(nt, nhvdc, arma::fill::zeros)};
    vsc = {m(nvsc), arma::mat(nt, nvsc, arma::fill::zeros)};
    fluid_node = {m(nfluid_nodes), m(nfluid_nodes), m(nfluid_nodes),
                  m(nfluid_nodes), m(nfluid_nodes), m(nfluid_nodes)};
    fluid_path = {m(nfluid_paths)};
    fluid_injection = {m(nfluid_injections)};
}

LpVarPtr add_nonneg_var(LpModel& model, std::string name, double ub) {
    return model.add_var(std::move(name), 0.0, ub);
}

namespace {

// Two overloads let the resize methods treat real-valued and integer status matrices alike.
void zeros(arma::mat& x, uint64_t nt, uint64_t n) { x.zeros(nt, n); }
void zeros(arma::umat& x, uint64_t nt, uint64_t n) { x.zeros(nt, n); }

}  // namespace

void BusOpfArrays::resize(uint64_t nt, uint64_t n) {
    zeros(Va, nt, n);
    // Voltage modules start at 1 per unit, so entries nobody overwrites read as nominal voltage,
    // not as zero.
    Vm.ones(nt, n);
    zeros(Pinj, nt, n);
    zeros(Pgen, nt, n);
    zeros(Pbalance, nt, n);
    zeros(shadow_price, nt, n);
}

void LoadOpfArrays::resize(uint64_t nt, uint64_t n) {
    zeros(load_shedding, nt, n);
    zeros(load_power, nt, n);
    zeros(load_shedding_cost, nt, n);
}

void GenerationOpfArrays::resize(uint64_t nt, uint64_t n) {
    zeros(gen_p, nt, n);
    zeros(gen_dp, nt, n);
    zeros(gen_shedding, nt, n);
    zeros(gen_reserve, nt, n);
    zeros(gen_producing, nt, n);
    zeros(gen_starting_up, nt, n);
    zeros(gen_shutting_down, nt, n);
    zeros(Ig, nt, n);
    zeros(gen_cost, nt, n);
}

void BatteryOpfArrays::resize(uint64_t nt, uint64_t n) {
    zeros(batt_p, nt, n);
    zeros(batt_dp, nt, n);
    zeros(bat_shedding, nt, n);
    zeros(batt_reserve, nt, n);
    zeros(bat_producing, nt, n);
    zeros(bat_starting_up, nt, n);
    zeros(bat_shutting_down, nt, n);
    zeros(batt_invested, nt, n);
    zeros(batt_cost, nt, n);
    zeros(batt_e, nt, n);
}

void BranchOpfArrays::resize(uint64_t nt, uint64_t n) {
    // The pointer list must name each matrix of the record; one left out would keep its old shape
    // and values.
    for (arma::mat* x : {&flow, &z_flow, &losses, &flow_slack_pos, &flow_slack_neg, &tap_ang, &reserved_1,
                         &reserved_2, &overloads_cost, &rates, &loading}) {
        zeros(*x, nt, n);
    }
    // Entries carry their own time and position indices, so old ones would refer to the previous
    // dimensions.
    contingency_flows.clear();
}

void HvdcOpfArrays::resize(uint64_t nt, uint64_t n) {
    zeros(hvdc_flow, nt, n);
    zeros(rates, nt, n);
    zeros(loading, nt, n);
}

void VscOpfArrays::resize(uint64_t nt, uint64_t n) {
    zeros(vsc_flow, nt, n);
    zeros(rates, nt, n);
    zeros(loading, nt, n);
}

void FluidNodeOpfArrays::resize(uint64_t nt, uint64_t n) {
    for (arma::mat* x : {&p2x_flow, &level, &NodeSpillage, &flow_in, &flow_out, &fluid_value}) zeros(*x, nt, n);
}

void SystemOpfArrays::resize(uint64_t nt, uint64_t nfuels, uint64_t nemissions, uint64_t ntech) {
    zeros(fuel, nt, nfuels);
    zeros(emissions, nt, nemissions);
    zeros(power_by_technology, nt, ntech);
    // System-wide costs have a single column, one value per time index.
    zeros(energy_cost, nt, 1);
    zeros(total_energy_cost, nt, 1);
}

}  // namespace mivo
