// The zip archive of a time-series power flow: one CSV table per result
// matrix under "results/", the device tables under "metadata/" and the
// solver attempts under "reports/". Every text is built in memory and
// checked before the file is touched.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/assets/label_rows.h"
#include "engine/assets/multi_circuit.h"
#include "engine/simulations/power_flow/power_flow_results.h"
#include "utils/csv_writer.h"
#include "utils/zip_writer.h"

namespace mivo {

namespace {

// One text for both per-step vectors, whichever of them has the wrong length.
constexpr const char* kVectorSizeError = "Result vector size does not match the row index array";

// Flattens the nested reports into one row per attempt; the three zero-based indices together
// identify it. A time step without reports adds no row, so its index is simply absent from the
// table.
std::string reports_table(const std::vector<std::deque<ConvergenceReport>>& reports) {
    std::string out;
    write_csv_row(out, {"time_index", "report_index", "attempt_index", "method", "converged", "error", "elapsed",
                        "iterations"});
    for (size_t t = 0; t < reports.size(); ++t) {
        for (size_t r = 0; r < reports[t].size(); ++r) {
            const ConvergenceReport& rep = reports[t][r];
            // The five lists are parallel, entry k of each describing attempt k. Taking the
            // shortest length keeps k inside all of them: with three methods but two errors, just
            // attempts 0 and 1 are written.
            const size_t n = std::min({rep.methods.size(), rep.converged.size(), rep.error.size(),
                                       rep.elapsed.size(), rep.iterations.size()});
            for (size_t k = 0; k < n; ++k)
                write_csv_row(out, {std::to_string(t), std::to_string(r), std::to_string(k),
                                    solver_type_to_text(rep.methods[k]), rep.converged[k] ? "1" : "0",
                                    csv_number(rep.error[k]), csv_number(rep.elapsed[k]),
                                    std::to_string(rep.iterations[k])});
        }
    }
    // Without attempts this is the header row alone.
    return out;
}

}  // namespace

// Collects labels, result tables, device tables and reports in one list and hands it over in the
// last call. A new table has to be added before that call, or it would not reach the archive.
void PowerFlowResults::export_csv_zip(const std::string& zip_file_path, const MultiCircuit& grid) const {
    // Column labels, one list per kind of device. They have to follow the device order of the
    // matrix columns, since labels and columns are matched by position.
    const std::vector<std::string> buses = collect_device_labels(grid.buses);
    const std::vector<std::string> branches = grid.branch_labels();
    const std::vector<std::string> hvdc = collect_device_labels(grid.hvdc_lines);
    const std::vector<std::string> vsc = collect_device_labels(grid.vscs);
    const std::vector<std::string> gens = collect_device_labels(grid.generators);
    const std::vector<std::string> batts = collect_device_labels(grid.batteries);
    const std::vector<std::string> shunts = grid.shunt_labels();
    const arma::vec& time = time_array;

    // The element type of the matrix decides the writer: complex matrices go through
    // zip_write_complex_frames, real ones through zip_write_real_frame.
    ZipEntryList entries;
    zip_write_complex_frames(entries, "bus_voltage", time, buses, voltage);
    zip_write_complex_frames(entries, "bus_s", time, buses, S);
    zip_write_complex_frames(entries, "branch_sf", time, branches, Sf);
    zip_write_complex_frames(entries, "branch_st", time, branches, St);
    zip_write_complex_frames(entries, "branch_if", time, branches, If);
    zip_write_complex_frames(entries, "branch_it", time, branches, It);
    zip_write_real_frame(entries, "branch_tap_module", time, branches, tap_module);
    zip_write_real_frame(entries, "branch_tap_angle", time, branches, tap_angle);
    zip_write_complex_frames(entries, "branch_loading", time, branches, loading);
    zip_write_complex_frames(entries, "branch_losses", time, branches, losses);
    zip_write_real_frame(entries, "hvdc_pf", time, hvdc, Pf_hvdc);
    zip_write_real_frame(entries, "hvdc_pt", time, hvdc, Pt_hvdc);
    zip_write_real_frame(entries, "hvdc_losses", time, hvdc, losses_hvdc);
    zip_write_real_frame(entries, "hvdc_loading", time, hvdc, loading_hvdc);
    zip_write_real_frame(entries, "vsc_pf", time, vsc, Pf_vsc);
    zip_write_real_frame(entries, "vsc_pfp", time, vsc, Pfp_vsc);
    zip_write_real_frame(entries, "vsc_pfn", time, vsc, Pfn_vsc);
    zip_write_complex_frames(entries, "vsc_st", time, vsc, St_vsc);
    zip_write_real_frame(entries, "vsc_if", time, vsc, If_vsc);
    zip_write_complex_frames(entries, "vsc_it", time, vsc, It_vsc);
    zip_write_real_frame(entries, "vsc_losses", time, vsc, losses_vsc);
    zip_write_real_frame(entries, "vsc_loading", time, vsc, loading_vsc);
    zip_write_real_frame(entries, "generator_p", time, gens, gen_p);
    zip_write_real_frame(entries, "generator_q", time, gens, gen_q);
    zip_write_real_frame(entries, "battery_p", time, batts, battery_p);
    zip_write_real_frame(entries, "battery_q", time, batts, battery_q);
    zip_write_real_frame(entries, "shunt_q", time, shunts, shunt_q);

    // Both vectors are public and can be resized from outside, so their lengths are compared
    // before they are indexed by time step. With an empty time axis both must be empty too.
    if (error_values.n_elem != time.n_elem || converged_values.n_elem != time.n_elem)
        throw std::runtime_error(kVectorSizeError);
    // With no time steps these two tables are left out, while the device and report tables below
    // are still added.
    if (time.n_elem > 0) {
        zip_write_frame(entries, "error_values", time, "error_values", error_values);
        // The stored flags are signed and the writer is given unsigned ones. Testing against 0
        // first turns a value such as -1 into 1 instead of a huge number.
        arma::uvec flags(converged_values.n_elem);
        for (arma::uword i = 0; i < flags.n_elem; ++i) flags[i] = converged_values[i] != 0 ? 1 : 0;
        zip_write_unsigned_frame(entries, "converged", time, "converged", flags);
    }

    // The device tables come from the grid alone and do not depend on the results. The row builder
    // differs with how a device is connected: buses, devices between two buses and devices at one
    // bus each have their own.
    entries.emplace_back("metadata/buses.csv", write_csv_table(device_label_rows(grid.buses)));
    entries.emplace_back("metadata/branches.csv", write_csv_table(grid.branch_label_rows()));
    entries.emplace_back("metadata/hvdc.csv", write_csv_table(two_bus_device_label_rows(grid.hvdc_lines)));
    entries.emplace_back("metadata/vsc.csv", write_csv_table(two_bus_device_label_rows(grid.vscs)));
    entries.emplace_back("metadata/generators.csv", write_csv_table(bus_device_label_rows(grid.generators)));
    entries.emplace_back("metadata/batteries.csv", write_csv_table(bus_device_label_rows(grid.batteries)));
    entries.emplace_back("metadata/shunt_like.csv", write_csv_table(grid.shunt_label_rows()));
    entries.emplace_back("reports/convergence_reports.csv", reports_table(reports));

    // Reached only when nothing above has thrown.
    write_zip_archive(zip_file_path, entries);
}

}  // namespace mivo
