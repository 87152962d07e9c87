// Console tables of one time step of an optimal power flow, one per element
// kind, and their printing.

#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>

#include "engine/simulations/opf/optimal_power_flow_results.h"
#include "utils/console.h"

namespace mivo {

namespace {

constexpr double kPi = 3.141592653589793;

// M(t, i) with the bounds test of the matrix library.
template <typename M>
typename M::elem_type cell(const M& matrix, uint64_t t, uint64_t i) {
    // Checked here because Armadillo's own bounds test disappears when it is built with
    // ARMA_NO_DEBUG. Both indices are unsigned, so the upper limits are enough.
    if (t >= matrix.n_rows || i >= matrix.n_cols) throw std::out_of_range("Mat::operator(): index out of bounds");
    return matrix(t, i);
}

// std::to_string prints six fixed decimals, so 1e-7 comes out as 0.000000.
std::string real(double x) { return std::to_string(x); }
std::string integer(uint64_t x) { return std::to_string(x); }

// One row per link or converter: its sending-end power and loading.
TextTable flow_and_loading_table(const std::string& kind, const arma::mat& Pf, const arma::mat& loading,
                                 uint64_t t) {
    TextTable table;
    table.add_row({kind, "Pf (MW)", "Loading (%)"});
    // The columns of Pf set the number of rows. With no columns the table is just its header and t
    // is never tested; otherwise a t past the last row throws at the first cell.
    for (uint64_t i = 0; i < Pf.n_cols; ++i) {
        // Loading is held as a fraction: 0.85 prints as 85.000000.
        table.add_row({integer(i), real(cell(Pf, t, i)), real(100.0 * cell(loading, t, i))});
    }
    return table;
}

}  // namespace

TextTable OptimalPowerFlowResults::get_buses_table(uint64_t t) const {
    TextTable table;
    table.add_row({"Bus", "Voltage (p.u.)", "Angle (deg)", "P (MW)", "Q (MVAr)"});
    // Sbus is read with the column count of voltage, so a narrower Sbus ends in out_of_range, not
    // in a short table.
    for (uint64_t i = 0; i < voltage.n_cols; ++i) {
        const std::complex<double> v = cell(voltage, t, i);
        const std::complex<double> s = cell(Sbus, t, i);
        // atan2 keeps the quadrant, giving angles from -180 to 180 degrees: v = 0 + 1i prints
        // module 1.000000 and angle 90.000000.
        table.add_row({integer(i), real(std::abs(v)), real(std::atan2(v.imag(), v.real()) * 180.0 / kPi),
                       real(s.real()), real(s.imag())});
    }
    return table;
}

TextTable OptimalPowerFlowResults::get_branches_table(uint64_t t) const {
    TextTable table;
    table.add_row({"Branch", "Pf (MW)", "Qf (MVAr)", "Pt (MW)", "Qt (MVAr)", "Loading (%)", "Losses (MW)",
                   "tap module (p.u.)", "tap angle (rad)"});
    // Sf decides the row count; St, loading, losses and both tap matrices need at least as many
    // columns and a row t, or cell throws.
    for (uint64_t i = 0; i < Sf.n_cols; ++i) {
        const std::complex<double> sf = cell(Sf, t, i);
        const std::complex<double> st = cell(St, t, i);
        // The cells follow the header by position only, so a column added or moved in one must be
        // changed in the other too. The tap angle stays in radians, unlike the bus angles.
        table.add_row({integer(i), real(sf.real()), real(sf.imag()), real(st.real()), real(st.imag()),
                       real(100.0 * cell(loading, t, i)), real(cell(losses, t, i)), real(cell(tap_module, t, i)),
                       real(cell(tap_angle, t, i))});
    }
    return table;
}

TextTable OptimalPowerFlowResults::get_hvdc_table(uint64_t t) const {
    return flow_and_loading_table("HVDC Link", hvdc_Pf, hvdc_loading, t);
}

TextTable OptimalPowerFlowResults::get_vsc_table(uint64_t t) const {
    return flow_and_loading_table("VSC", vsc_Pf, vsc_loading, t);
}

TextTable OptimalPowerFlowResults::get_generators_table(uint64_t t) const {
    TextTable table;
    table.add_row({"Generator", "P (MW)", "Q (MVAr)", "Pshedding (MW)", "Cost (Curr)", "Producing", "Starting up",
                   "Shutting down", "Invested"});
    for (uint64_t i = 0; i < generator_power.n_cols; ++i) {
        // The last four values go through integer, which prints them without the decimals that
        // real would add.
        table.add_row({integer(i), real(cell(generator_power, t, i)), real(cell(generator_reactive_power, t, i)),
                       real(cell(generator_shedding, t, i)), real(cell(generator_cost, t, i)),
                       integer(cell(generator_producing, t, i)), integer(cell(generator_starting_up, t, i)),
                       integer(cell(generator_shutting_down, t, i)), integer(cell(generator_invested, t, i))});
    }
    return table;
}

TextTable OptimalPowerFlowResults::get_batteries_table(uint64_t t) const {
    TextTable table;
    table.add_row({"Battery", "P (MW)", "E (MWh)", "Invested"});
    // As in the other tables, the first matrix read sets the row count, here battery_power.
    for (uint64_t i = 0; i < battery_power.n_cols; ++i) {
        table.add_row({integer(i), real(cell(battery_power, t, i)), real(cell(battery_energy, t, i)),
                       integer(cell(battery_invested, t, i))});
    }
    return table;
}

TextTable OptimalPowerFlowResults::get_shunts_table(uint64_t t) const {
    TextTable table;
    table.add_row({"Shunt", "Q (MVAr)"});
    for (uint64_t i = 0; i < shunt_like_reactive_power.n_cols; ++i) {
        table.add_row({integer(i), real(cell(shunt_like_reactive_power, t, i))});
    }
    return table;
}

void OptimalPowerFlowResults::print(uint64_t t) const {
    // Each title goes out before its table is built, so a failing table
    // leaves the ones before it on the console.
    std::string out;
    // Takes a pointer to a table method, so one body handles the text and the failures of each
    // section.
    const auto section = [&](const char* title, TextTable (OptimalPowerFlowResults::*make)(uint64_t) const) {
        out += title;
        try {
            out += (this->*make)(t).str();
        } catch (...) {
            // The text gathered so far, ending with the title of the failed table, is written
            // before the exception goes on to the caller. With t = 24 and 24 time steps, a circuit
            // with buses prints just the Buses title.
            write_stdout(out);
            throw;
        }
        out += "\n";
    };
    section("\nBuses:\n", &OptimalPowerFlowResults::get_buses_table);
    section("\nBranches:\n", &OptimalPowerFlowResults::get_branches_table);
    section("\nHVDC:\n", &OptimalPowerFlowResults::get_hvdc_table);
    section("\nVSC:\n", &OptimalPowerFlowResults::get_vsc_table);
    section("\nGenerators:\n", &OptimalPowerFlowResults::get_generators_table);
    section("\nBatteries:\n", &OptimalPowerFlowResults::get_batteries_table);
    section("\nShunts:\n", &OptimalPowerFlowResults::get_shunts_table);
    // Reached only when all the tables were built, so a successful print is one single write.
    write_stdout(out);
}

}  // namespace mivo
