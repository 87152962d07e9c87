#pragma once
// Results of an optimal power flow: one row per grid time step and one column
// per element in every matrix (powers in MW, energies in MWh, costs in money).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/simulations/results_template.h"
#include "utils/text_table.h"

namespace mivo {

struct ContingencyFlowEntry;
struct LinearOpfGroupResults;
class MultiCircuit;

// The matrices with a row setter: (member, type, size of its columns, setter).
// clang-format off
#define MIVO_OPF_RESULT_MATRICES(X) \
    X(voltage, arma::cx_mat, n, set_voltage_row) \
    X(Sbus, arma::cx_mat, n, set_sbus_row) \
    X(bus_shadow_prices, arma::mat, n, set_bus_shadow_prices_row) \
    X(Sf, arma::cx_mat, m, set_sf_row) \
    X(St, arma::cx_mat, m, set_st_row) \
    X(loading, arma::mat, m, set_loading_row) \
    X(losses, arma::mat, m, set_losses_row) \
    X(tap_angle, arma::mat, m, set_tap_angle_row) \
    X(tap_module, arma::mat, m, set_tap_module_row) \
    X(overloads, arma::mat, m, set_overloads_row) \
    X(overloads_cost, arma::mat, m, set_overloads_cost_row) \
    X(hvdc_Pf, arma::mat, nhvdc, set_hvdc_pf_row) \
    X(hvdc_loading, arma::mat, nhvdc, set_hvdc_loading_row) \
    X(vsc_Pf, arma::mat, nvsc, set_vsc_pf_row) \
    X(vsc_Pt, arma::mat, nvsc, set_vsc_pt_row) \
    X(vsc_Qt, arma::mat, nvsc, set_vsc_qt_row) \
    X(vsc_It, arma::mat, nvsc, set_vsc_it_row) \
    X(vsc_loading, arma::mat, nvsc, set_vsc_loading_row) \
    X(load_power, arma::mat, nload, set_load_power_row) \
    X(load_shedding, arma::mat, nload, set_load_shedding_row) \
    X(load_shedding_cost, arma::mat, nload, set_load_shedding_cost_row) \
    X(generator_power, arma::mat, ngen, set_generator_power_row) \
    X(generator_reactive_power, arma::mat, ngen, set_generator_reactive_power_row) \
    X(generator_shedding, arma::mat, ngen, set_generator_shedding_row) \
    X(generator_reserve, arma::mat, ngen, set_generator_reserve_row) \
    X(generator_cost, arma::mat, ngen, set_generator_cost_row) \
    X(generator_producing, arma::umat, ngen, set_generator_producing_row) \
    X(generator_starting_up, arma::umat, ngen, set_generator_starting_up_row) \
    X(generator_shutting_down, arma::umat, ngen, set_generator_shutting_down_row) \
    X(generator_invested, arma::umat, ngen, set_generator_invested_row) \
    X(shunt_like_reactive_power, arma::mat, nsh, set_shunt_like_reactive_power_row) \
    X(battery_power, arma::mat, nbat, set_battery_power_row) \
    X(battery_energy, arma::mat, nbat, set_battery_energy_row) \
    X(battery_invested, arma::umat, nbat, set_battery_invested_row) \
    X(fluid_node_current_level, arma::mat, n_fluid_node, set_fluid_node_current_level_row) \
    X(fluid_node_flow_in, arma::mat, n_fluid_node, set_fluid_node_flow_in_row) \
    X(fluid_node_flow_out, arma::mat, n_fluid_node, set_fluid_node_flow_out_row) \
    X(fluid_node_p2x_flow, arma::mat, n_fluid_node, set_fluid_node_p2x_flow_row) \
    X(fluid_node_spillage, arma::mat, n_fluid_node, set_fluid_node_spillage_row) \
    X(fluid_node_fluid_value, arma::mat, n_fluid_node, set_fluid_node_fluid_value_row) \
    X(fluid_path_flow, arma::mat, n_fluid_path, set_fluid_path_flow_row) \
    X(fluid_injection_flow, arma::mat, n_fluid_injection, set_fluid_injection_flow_row) \
    X(system_fuel, arma::mat, nfuels, set_system_fuel_row) \
    X(system_emissions, arma::mat, nemissions, set_system_emissions_row) \
    X(power_by_technology, arma::mat, ntech, set_power_by_technology_row)
// clang-format on

class OptimalPowerFlowResults : public ResultsTemplate {
public:
    // Name "Optimal power flow"; every matrix nt x (its element count) of
    // zeros, nodal_capacity nt x 0, the lists empty.
    OptimalPowerFlowResults(uint64_t n, uint64_t m, uint64_t ngen, uint64_t nbat, uint64_t nsh, uint64_t nload,
                            uint64_t nhvdc, uint64_t nvsc, uint64_t n_fluid_node, uint64_t n_fluid_path,
                            uint64_t n_fluid_injection, uint64_t nfuels, uint64_t nemissions, uint64_t ntech,
                            const arma::vec& time_array,
                            const std::optional<ClusteringResults>& clustering_results = std::nullopt);

    uint64_t nt;
    uint64_t n;
    uint64_t m;
    uint64_t ngen;
    uint64_t nbat;
    uint64_t nsh;
    uint64_t nload;
    uint64_t nhvdc;
    uint64_t nvsc;
    uint64_t n_fluid_node;
    uint64_t n_fluid_path;
    uint64_t n_fluid_injection;
    uint64_t nfuels;
    uint64_t nemissions;
    uint64_t ntech;

    arma::cx_mat voltage;
    arma::cx_mat Sbus;
    arma::mat bus_shadow_prices;
    arma::mat nodal_capacity;  // takes the width of the first row written into it
    arma::cx_mat Sf;
    arma::cx_mat St;
    arma::mat loading;
    arma::mat losses;
    arma::mat tap_angle;
    arma::mat tap_module;
    arma::mat overloads;
    arma::mat overloads_cost;
    arma::vec rates;
    arma::vec contingency_rates;
    // One entry per post-contingency flow the linear OPF kept within its
    // rating (entry k of the three lists belongs together), in the order of
    // the time groups, then of the time steps, contingency groups and
    // branches: indices (t, monitored branch, contingency group position),
    // the flow (MW) and its slack, slack_pos - slack_neg (MW, signed as
    // overloads).
    std::vector<arma::vec> contingency_flows_list;
    std::vector<arma::uvec> contingency_indices_list;
    std::vector<arma::vec> contingency_flows_slacks_list;
    arma::mat hvdc_Pf;
    arma::mat hvdc_loading;
    arma::mat vsc_Pf;
    arma::mat vsc_Pt;
    arma::mat vsc_Qt;
    arma::mat vsc_It;
    arma::mat vsc_loading;
    arma::mat load_power;
    arma::mat load_shedding;
    arma::mat load_shedding_cost;
    arma::mat generator_power;
    arma::mat generator_reactive_power;
    arma::mat generator_shedding;
    arma::mat generator_reserve;
    arma::mat generator_cost;
    arma::umat generator_producing;
    arma::umat generator_starting_up;
    arma::umat generator_shutting_down;
    arma::umat generator_invested;
    arma::mat shunt_like_reactive_power;
    arma::mat battery_power;
    arma::mat battery_energy;
    arma::umat battery_invested;
    arma::mat fluid_node_current_level;
    arma::mat fluid_node_flow_in;
    arma::mat fluid_node_flow_out;
    arma::mat fluid_node_p2x_flow;
    arma::mat fluid_node_spillage;
    arma::mat fluid_node_fluid_value;
    arma::mat fluid_path_flow;
    arma::mat fluid_injection_flow;
    arma::ucolvec converged;
    arma::mat system_fuel;
    arma::mat system_emissions;
    arma::vec system_energy_cost;
    arma::vec system_total_energy_cost;
    arma::mat power_by_technology;

    // Row setters: t past the last row raises std::out_of_range, a row that
    // is not 1 x (columns) std::logic_error; nothing is written then.
#define MIVO_OPF_ROW_SETTER_(member, type, size, setter) \
    void setter(uint64_t t, const arma::Row<type::elem_type>& row);
    MIVO_OPF_RESULT_MATRICES(MIVO_OPF_ROW_SETTER_)
#undef MIVO_OPF_ROW_SETTER_

    // Recreates the matrix as nt x (row length) of zeros first when the
    // width differs, then writes like the other setters.
    void set_nodal_capacity_row(uint64_t t, const arma::rowvec& row);
    void set_system_energy_cost_row(uint64_t t, double val);
    void set_system_total_energy_cost_row(uint64_t t, double val);

    // Writes row i of every array of a solved group into row group[i]
    // (opf_group_copy.cpp).
    void set_group_results(const LinearOpfGroupResults& record, const std::vector<uint64_t>& group,
                           double nodal_capacity_sign);

    // Appends the slacked post-contingency flows of a solved group (group[i]
    // is the grid time index of local step i; flows and slacks taken from
    // per unit to MW with Sbase). std::out_of_range for a local step past
    // the group, before anything is appended.
    void add_contingency_flows(const std::vector<ContingencyFlowEntry>& entries, const std::vector<uint64_t>& group,
                               double Sbase);

    // Tables of time step t, a header row and one row per element
    // (optimal_power_flow_results_tables.cpp); std::out_of_range
    // "Mat::operator(): index out of bounds" for t past the rows.
    TextTable get_buses_table(uint64_t t) const;
    TextTable get_branches_table(uint64_t t) const;
    TextTable get_hvdc_table(uint64_t t) const;
    TextTable get_vsc_table(uint64_t t) const;
    TextTable get_generators_table(uint64_t t) const;
    TextTable get_batteries_table(uint64_t t) const;
    TextTable get_shunts_table(uint64_t t) const;
    // The seven titled tables on standard output.
    void print(uint64_t t) const;

    // The results as CSV entries of a zip archive, labelled with the devices
    // of grid (optimal_power_flow_results_archive.cpp). std::runtime_error
    // when the grid does not match the results (before anything is written)
    // or the archive cannot be written.
    void export_csv_zip(const std::string& zip_file_path, const MultiCircuit& grid) const;
};

}  // namespace mivo
