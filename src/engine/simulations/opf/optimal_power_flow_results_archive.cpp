// The zip archive of an optimal power flow: one CSV table per result matrix
// or vector under "results/" (left out when the grid has no device of its
// kind) and the device tables under "metadata/". Every text is built in
// memory and checked before the file is touched.

#include <string>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/assets/label_rows.h"
#include "engine/assets/multi_circuit.h"
#include "engine/simulations/opf/optimal_power_flow_results.h"
#include "utils/csv_writer.h"
#include "utils/zip_writer.h"

namespace mivo {

namespace {

// Adds to the end of out without clearing it, so the order of successive calls decides the
// position of each label. The labels are moved out of the collected list, which lives until the
// loop ends.
template <typename L>
void append_labels(std::vector<std::string>& out, const L& list) {
    for (std::string& label : collect_device_labels(list)) out.push_back(std::move(label));
}

// Counterpart of append_labels for the metadata rows, which also describe the bus of a device.
// Called on the same device lists in the same order, it gives rows that line up with the labels.
template <typename L>
void append_bus_rows(std::vector<BusDeviceLabelRow>& out, const L& list) {
    for (BusDeviceLabelRow& row : bus_device_label_rows(list)) out.push_back(std::move(row));
}

}  // namespace

// Works in three stages: collect the labels of each device kind, turn the result arrays into CSV
// entries under those labels, then add the metadata tables and write the archive. Labels are
// matched to matrix columns by position alone, so grid must hold the same devices in the same
// order as when the results were computed. A device swapped for another of its kind keeps the
// counts equal and would only show up as a wrong label.
void OptimalPowerFlowResults::export_csv_zip(const std::string& zip_file_path, const MultiCircuit& grid) const {
    const std::vector<std::string> buses = collect_device_labels(grid.buses);
    const std::vector<std::string> branches = grid.branch_labels();
    const std::vector<std::string> hvdc = collect_device_labels(grid.hvdc_lines);
    const std::vector<std::string> vsc = collect_device_labels(grid.vscs);
    // Four device kinds share the load matrices, and this order fixes which column belongs to
    // which: with 3 loads and 2 static generators, column 3 is the first static generator and
    // column 5 the first external grid. The label count has to equal nload, the sum over the four
    // lists.
    std::vector<std::string> load_like;
    append_labels(load_like, grid.loads);
    append_labels(load_like, grid.static_generators);
    append_labels(load_like, grid.external_grids);
    append_labels(load_like, grid.current_injections);
    const std::vector<std::string> gens = collect_device_labels(grid.generators);
    const std::vector<std::string> shunts = grid.shunt_labels();
    const std::vector<std::string> batts = collect_device_labels(grid.batteries);
    const std::vector<std::string> fluid_nodes = collect_device_labels(grid.fluid_nodes);
    const std::vector<std::string> fluid_paths = collect_device_labels(grid.fluid_paths);
    // Turbines, pumps and P2X units share the columns of fluid_injection_flow in this order: with
    // 2 turbines and 1 pump, the first P2X unit is column 3.
    std::vector<std::string> fluid_injections;
    append_labels(fluid_injections, grid.fluid_turbines);
    append_labels(fluid_injections, grid.fluid_pumps);
    append_labels(fluid_injections, grid.fluid_p2xs);
    const std::vector<std::string> fuels = collect_device_labels(grid.fuels);
    const std::vector<std::string> emissions = collect_device_labels(grid.emission_gases);
    const std::vector<std::string> technologies = collect_device_labels(grid.technologies);
    // A reference to the time array of the base class, so each table below is given the same time
    // values.
    const arma::vec& time = time_array;

    // Collects name and text pairs in memory; the calls below append to it and none of them gets
    // the path of the archive.
    ZipEntryList entries;
    // Each matrix needs its own call here: one added to MIVO_OPF_RESULT_MATRICES gets storage and
    // a setter from the macro but no entry in the archive. Complex matrices go through a separate
    // function from the real ones.
    zip_write_complex_frames(entries, "bus_voltage", time, buses, voltage);
    zip_write_complex_frames(entries, "bus_sbus", time, buses, Sbus);
    zip_write_real_frame(entries, "bus_shadow_prices", time, buses, bus_shadow_prices);
    zip_write_complex_frames(entries, "branch_sf", time, branches, Sf);
    zip_write_complex_frames(entries, "branch_st", time, branches, St);
    zip_write_real_frame(entries, "branch_loading", time, branches, loading);
    zip_write_real_frame(entries, "branch_losses", time, branches, losses);
    zip_write_real_frame(entries, "branch_tap_angle", time, branches, tap_angle);
    zip_write_real_frame(entries, "branch_tap_module", time, branches, tap_module);
    zip_write_real_frame(entries, "branch_overloads", time, branches, overloads);
    zip_write_real_frame(entries, "branch_overloads_cost", time, branches, overloads_cost);
    // From here on the label list changes with the device kind. It has to be the one whose length
    // matches the column count given in the macro table, here nhvdc for the HVDC lines and nvsc
    // for the converters.
    zip_write_real_frame(entries, "hvdc_pf", time, hvdc, hvdc_Pf);
    zip_write_real_frame(entries, "hvdc_loading", time, hvdc, hvdc_loading);
    zip_write_real_frame(entries, "vsc_pf", time, vsc, vsc_Pf);
    zip_write_real_frame(entries, "vsc_pt", time, vsc, vsc_Pt);
    zip_write_real_frame(entries, "vsc_qt", time, vsc, vsc_Qt);
    zip_write_real_frame(entries, "vsc_it", time, vsc, vsc_It);
    zip_write_real_frame(entries, "vsc_loading", time, vsc, vsc_loading);
    // The three load matrices use the combined list, so shedding of a static generator or an
    // external grid appears under its own label beside the loads.
    zip_write_real_frame(entries, "load_like_power", time, load_like, load_power);
    zip_write_real_frame(entries, "load_like_shedding", time, load_like, load_shedding);
    zip_write_real_frame(entries, "load_like_shedding_cost", time, load_like, load_shedding_cost);
    zip_write_real_frame(entries, "generator_power", time, gens, generator_power);
    zip_write_real_frame(entries, "generator_reactive_power", time, gens, generator_reactive_power);
    zip_write_real_frame(entries, "generator_shedding", time, gens, generator_shedding);
    zip_write_real_frame(entries, "generator_reserve", time, gens, generator_reserve);
    zip_write_real_frame(entries, "generator_cost", time, gens, generator_cost);
    // The commitment and investment matrices are arma::umat, so they take the unsigned writer; the
    // real one is for arma::mat.
    zip_write_unsigned_matrix_frame(entries, "generator_producing", time, gens, generator_producing);
    zip_write_unsigned_matrix_frame(entries, "generator_starting_up", time, gens, generator_starting_up);
    zip_write_unsigned_matrix_frame(entries, "generator_shutting_down", time, gens, generator_shutting_down);
    zip_write_unsigned_matrix_frame(entries, "generator_invested", time, gens, generator_invested);
    zip_write_real_frame(entries, "shunt_like_reactive_power", time, shunts, shunt_like_reactive_power);
    zip_write_real_frame(entries, "battery_power", time, batts, battery_power);
    zip_write_real_frame(entries, "battery_energy", time, batts, battery_energy);
    zip_write_unsigned_matrix_frame(entries, "battery_invested", time, batts, battery_invested);
    // The node matrices all have n_fluid_node columns, while path and injection flows have widths
    // and label lists of their own.
    zip_write_real_frame(entries, "fluid_node_current_level", time, fluid_nodes, fluid_node_current_level);
    zip_write_real_frame(entries, "fluid_node_flow_in", time, fluid_nodes, fluid_node_flow_in);
    zip_write_real_frame(entries, "fluid_node_flow_out", time, fluid_nodes, fluid_node_flow_out);
    zip_write_real_frame(entries, "fluid_node_p2x_flow", time, fluid_nodes, fluid_node_p2x_flow);
    zip_write_real_frame(entries, "fluid_node_spillage", time, fluid_nodes, fluid_node_spillage);
    zip_write_real_frame(entries, "fluid_node_fluid_value", time, fluid_nodes, fluid_node_fluid_value);
    zip_write_real_frame(entries, "fluid_path_flow", time, fluid_paths, fluid_path_flow);
    zip_write_real_frame(entries, "fluid_injection_flow", time, fluid_injections, fluid_injection_flow);
    // These columns stand for fuels, emission gases and technologies instead of network elements,
    // so each value is a total of the system for one time step.
    zip_write_real_frame(entries, "system_fuel", time, fuels, system_fuel);
    zip_write_real_frame(entries, "system_emissions", time, emissions, system_emissions);
    zip_write_real_frame(entries, "power_by_technology", time, technologies, power_by_technology);
    // System costs are vectors with one value per time step. With no device to label the column,
    // the name of the quantity is passed as its heading.
    zip_write_frame(entries, "system_energy_cost", time, "system_energy_cost", system_energy_cost);
    zip_write_frame(entries, "system_total_energy_cost", time, "system_total_energy_cost", system_total_energy_cost);
    zip_write_unsigned_frame(entries, "converged", time, "converged", arma::uvec(converged));

    std::vector<BusDeviceLabelRow> load_like_rows;
    append_bus_rows(load_like_rows, grid.loads);
    append_bus_rows(load_like_rows, grid.static_generators);
    append_bus_rows(load_like_rows, grid.external_grids);
    append_bus_rows(load_like_rows, grid.current_injections);
    // The row kind follows how a device is connected: converters and HVDC lines have two buses,
    // generators, batteries and loads have one, and buses, fuels, emission gases and technologies
    // have none.
    entries.emplace_back("metadata/buses.csv", write_csv_table(device_label_rows(grid.buses)));
    // Branch rows come from the grid, like the branch labels above, and shunt rows do too. The
    // label method and the row method must list the devices in the same order for the metadata to
    // fit the result columns.
    entries.emplace_back("metadata/branches.csv", write_csv_table(grid.branch_label_rows()));
    entries.emplace_back("metadata/hvdc.csv", write_csv_table(two_bus_device_label_rows(grid.hvdc_lines)));
    entries.emplace_back("metadata/vsc.csv", write_csv_table(two_bus_device_label_rows(grid.vscs)));
    entries.emplace_back("metadata/generators.csv", write_csv_table(bus_device_label_rows(grid.generators)));
    entries.emplace_back("metadata/batteries.csv", write_csv_table(bus_device_label_rows(grid.batteries)));
    entries.emplace_back("metadata/load_like.csv", write_csv_table(load_like_rows));
    entries.emplace_back("metadata/shunt_like.csv", write_csv_table(grid.shunt_label_rows()));
    entries.emplace_back("metadata/fuels.csv", write_csv_table(device_label_rows(grid.fuels)));
    entries.emplace_back("metadata/emissions.csv", write_csv_table(device_label_rows(grid.emission_gases)));
    entries.emplace_back("metadata/technologies.csv", write_csv_table(device_label_rows(grid.technologies)));

    // Has to stay the last step: an exception from a statement above then leaves an archive
    // already at that path as it was.
    write_zip_archive(zip_file_path, entries);
}

}  // namespace mivo
