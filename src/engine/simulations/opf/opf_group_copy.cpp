// Copy of a solved group of the linear OPF into the study's results: row i of
// every group array goes to row group[i]. The arrays hold physical units
// already; only the complex voltages and branch powers, the overloads and the
// nodal-capacity sign are formed here.

#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>

#include "engine/simulations/opf/linear_opf_vars.h"
#include "engine/simulations/opf/optimal_power_flow_results.h"

namespace mivo {

namespace {

// Copies one row out of a group array into a row vector of its own, whatever the element type.
// Both return statements must yield the same type for auto to work, which is why the Armadillo row
// view is converted explicitly at the end.
template <typename M>
auto source_row(const M& source, uint64_t i) {
    // Tested before the empty case, so an array without columns must still have a row for index i.
    // The check also holds in builds where Armadillo's own bounds checks are switched off.
    if (i >= source.n_rows) throw std::out_of_range("Mat::row(): index out of bounds");
    // A row of a matrix without columns is empty (Armadillo would read it
    // through a null pointer).
    if (source.n_cols == 0) return arma::Row<typename M::elem_type>();
    return arma::Row<typename M::elem_type>(source.row(i));
}

// For results with one number per time index. The index is linear over the elements, so a column
// vector passed as a matrix works as well.
double source_element(const arma::mat& source, uint64_t i) {
    if (i >= source.n_elem) throw std::out_of_range("Mat::operator(): index out of bounds");
    return source(i);
}

// Gives the size as rows x columns for error messages; a row of three elements reads "1x3".
std::string shape(const arma::rowvec& r) { return std::to_string(r.n_rows) + "x" + std::to_string(r.n_cols); }

}  // namespace

// Walks the group once, with i as the row in the group arrays and t as the row in the study. For a
// group {4, 7}, row 0 goes to study row 4 and row 1 to study row 7. Sizes are checked as the copy
// proceeds, so an exception can leave earlier rows already written.
void OptimalPowerFlowResults::set_group_results(const LinearOpfGroupResults& record,
                                                const std::vector<uint64_t>& group, double nodal_capacity_sign) {
    for (uint64_t i = 0; i < group.size(); ++i) {
        const uint64_t t = group[i];

        const arma::rowvec vm = source_row(record.bus.Vm, i);
        const arma::rowvec va = source_row(record.bus.Va, i);
        // Compared by hand before the products below, so that a mismatch is reported with both
        // shapes.
        if (vm.n_elem != va.n_elem) {
            throw std::logic_error("element-wise multiplication: incompatible matrix dimensions: " + shape(vm) +
                                   " and " + shape(va));
        }
        // Polar to rectangular form, with the angles in radians: magnitude 1 at pi / 6 becomes
        // about 0.866 + 0.5j.
        set_voltage_row(t, arma::cx_rowvec(vm % arma::cos(va), vm % arma::sin(va)));
        const arma::rowvec pinj = source_row(record.bus.Pinj, i);
        // The linear model has active power only, so the imaginary part is filled with zeros of
        // matching length.
        set_sbus_row(t, arma::cx_rowvec(pinj, arma::rowvec(pinj.n_elem, arma::fill::zeros)));
        set_bus_shadow_prices_row(t, source_row(record.bus.shadow_price, i));
        // The sign is chosen by the caller and applies to the whole row; the other copied rows
        // keep the sign they have in the record.
        set_nodal_capacity_row(t, source_row(record.nodal_capacity, i) * nodal_capacity_sign);

        set_load_power_row(t, source_row(record.load.load_power, i));
        set_load_shedding_row(t, source_row(record.load.load_shedding, i));
        set_load_shedding_cost_row(t, source_row(record.load.load_shedding_cost, i));

        set_generator_power_row(t, source_row(record.gen.gen_p, i));
        set_generator_shedding_row(t, source_row(record.gen.gen_shedding, i));
        set_generator_reserve_row(t, source_row(record.gen.gen_reserve, i));
        set_generator_cost_row(t, source_row(record.gen.gen_cost, i));
        set_generator_producing_row(t, source_row(record.gen.gen_producing, i));
        set_generator_starting_up_row(t, source_row(record.gen.gen_starting_up, i));
        set_generator_shutting_down_row(t, source_row(record.gen.gen_shutting_down, i));
        set_generator_invested_row(t, source_row(record.gen.Ig, i));

        set_battery_power_row(t, source_row(record.battery.batt_p, i));
        set_battery_energy_row(t, source_row(record.battery.batt_e, i));
        set_battery_invested_row(t, source_row(record.battery.batt_invested, i));

        const arma::rowvec flow = source_row(record.branch.flow, i);
        const arma::rowvec zero(flow.n_elem, arma::fill::zeros);
        // The two branch ends are exact opposites: a flow of 80 is stored as 80 at the from side
        // and -80 at the to side. Losses are therefore not visible in Sf + St and have to be read
        // from their own row.
        set_sf_row(t, arma::cx_rowvec(flow, zero));
        set_st_row(t, arma::cx_rowvec(arma::rowvec(-flow), zero));
        set_losses_row(t, source_row(record.branch.losses, i));
        set_loading_row(t, source_row(record.branch.loading, i));
        set_tap_angle_row(t, source_row(record.branch.tap_ang, i));
        // The two slacks become one signed overload: 5 and 0 give 5, while 0 and 5 give -5, so the
        // sign tells the direction in which the limit is exceeded.
        const arma::rowvec pos = source_row(record.branch.flow_slack_pos, i);
        const arma::rowvec neg = source_row(record.branch.flow_slack_neg, i);
        if (pos.n_elem != neg.n_elem) {
            throw std::logic_error("subtraction: incompatible matrix dimensions: " + shape(pos) + " and " +
                                   shape(neg));
        }
        set_overloads_row(t, arma::rowvec(pos - neg));
        set_overloads_cost_row(t, source_row(record.branch.overloads_cost, i));

        set_hvdc_pf_row(t, source_row(record.hvdc.hvdc_flow, i));
        set_hvdc_loading_row(t, source_row(record.hvdc.loading, i));
        set_vsc_pf_row(t, source_row(record.vsc.vsc_flow, i));
        set_vsc_loading_row(t, source_row(record.vsc.loading, i));

        set_fluid_node_current_level_row(t, source_row(record.fluid_node.level, i));
        set_fluid_node_flow_in_row(t, source_row(record.fluid_node.flow_in, i));
        set_fluid_node_flow_out_row(t, source_row(record.fluid_node.flow_out, i));
        set_fluid_node_p2x_flow_row(t, source_row(record.fluid_node.p2x_flow, i));
        set_fluid_node_spillage_row(t, source_row(record.fluid_node.NodeSpillage, i));
        set_fluid_node_fluid_value_row(t, source_row(record.fluid_node.fluid_value, i));
        set_fluid_path_flow_row(t, source_row(record.fluid_path_hflow, i));
        set_fluid_injection_flow_row(t, source_row(record.fluid_injection_flow, i));

        set_system_fuel_row(t, source_row(record.system.fuel, i));
        set_system_emissions_row(t, source_row(record.system.emissions, i));
        set_power_by_technology_row(t, source_row(record.system.power_by_technology, i));
        // These two are single numbers per time index, hence source_element instead of source_row.
        set_system_energy_cost_row(t, source_element(record.system.energy_cost, i));
        set_system_total_energy_cost_row(t, source_element(record.system.total_energy_cost, i));
        // The record has one convergence flag for the whole group, and each study row of the group
        // receives it. This array is written directly, so its bounds are checked here.
        if (t >= converged.n_elem) throw std::out_of_range("Mat::operator(): index out of bounds");
        converged(t) = record.converged ? 1 : 0;
    }
}

// Appends to three parallel lists: the same position in each belongs to the same entry. Existing
// content stays, so calls for successive groups accumulate.
void OptimalPowerFlowResults::add_contingency_flows(const std::vector<ContingencyFlowEntry>& entries,
                                                    const std::vector<uint64_t>& group, double Sbase) {
    // All entries are checked before anything is appended, so a bad time index throws with the
    // three lists unchanged.
    for (const ContingencyFlowEntry& e : entries)
        if (e.t >= group.size()) throw std::out_of_range("Mat::operator(): index out of bounds");
    // Reserving all three first keeps a failed growth of one list from happening halfway through
    // the appends.
    contingency_indices_list.reserve(contingency_indices_list.size() + entries.size());
    contingency_flows_list.reserve(contingency_flows_list.size() + entries.size());
    contingency_flows_slacks_list.reserve(contingency_flows_slacks_list.size() + entries.size());
    for (const ContingencyFlowEntry& e : entries) {
        // The entry holds a local time index, which is stored as the study's index: with group {4,
        // 7}, e.t = 1 becomes 7.
        contingency_indices_list.push_back(arma::uvec{group[e.t], e.position, e.contingency});
        // Unlike the group arrays, the entries are per unit and are scaled here: 0.8 on Sbase 100
        // becomes 80.
        contingency_flows_list.push_back(arma::vec{e.flow * Sbase});
        // Signed like the branch overloads: slacks of 0 and 0.05 on Sbase 100 give -5.
        contingency_flows_slacks_list.push_back(arma::vec{(e.slack_pos - e.slack_neg) * Sbase});
    }
}

}  // namespace mivo
