/*
 * Finds a label for a row in steps: a non-empty name stored in the block, then the name of the
 * grid device at the row's original position, then that position as text. Island rows go back
 * through original_idx first, because the grid lists follow the numbering of the compiled circuit.
 * The branch class uses the grid step alone, with a fixed word as fallback.
 */
#include "engine/numerical_circuit/device_names.h"

#include "engine/assets/all_devices.h"

namespace mivo {

namespace {

// The position in the compiled circuit of row k of c (an island keeps it).
uint64_t circuit_position(const arma::uvec& original_idx, arma::uword k) {
    // A row past the end of the list stands for itself, so an empty list still yields a position.
    return k < original_idx.n_elem ? original_idx[k] : k;
}

// Calls f(device) for the branch device at compiled row `row` of grid (the
// compiled order: lines, DC lines, transformers, windings, UPFCs, series
// reactances, switches); false when there is none.
template <typename F>
bool with_branch_device(const MultiCircuit& grid, uint64_t row, F&& f) {
    bool done = false;
    bool found = false;
    auto visit = [&](const auto& list) {
        if (done) return;
        // Row is reduced to a position within the list that holds it: with 10 lines and 3 DC
        // lines, row 12 becomes 2 and meets the third DC line.
        if (row >= list.size()) {
            row -= list.size();
            return;
        }
        // Set before the null test, so that a null entry ends the walk with found still false
        // instead of letting later lists match the same row.
        done = true;
        if (!list[row]) return;
        f(*list[row]);
        found = true;
    };
    visit(grid.lines);
    visit(grid.dc_lines);
    visit(grid.transformers);
    visit(grid.windings);
    visit(grid.upfcs);
    visit(grid.series_reactances);
    visit(grid.switches);
    return found;
}

}  // namespace

std::string DeviceNames::bus(const NumericalCircuit& c, arma::uword b) const {
    const BusData& bd = c.bus_data;
    if (b < bd.names.size() && !bd.names[b].empty()) return bd.names[b];
    const uint64_t pos = circuit_position(bd.original_idx, b);
    if (grid_ && pos < grid_->buses.size() && grid_->buses[pos]) return grid_->buses[pos]->name;
    // The number is the position in the compiled circuit: bus 0 of an island with original_idx 7
    // reads "7".
    return std::to_string(pos);
}

std::string DeviceNames::branch(const NumericalCircuit& c, arma::uword k) const {
    const PassiveBranchData& br = c.passive_branch_data;
    if (k < br.names.size() && !br.names[k].empty()) return br.names[k];
    const uint64_t pos = circuit_position(br.original_idx, k);
    std::string name;
    if (grid_ && with_branch_device(*grid_, pos, [&](const auto& d) { name = d.name; })) return name;
    return std::to_string(pos);
}

std::string DeviceNames::branch_class(const NumericalCircuit& c, arma::uword k) const {
    std::string kind = "Branch";
    // The return value can be ignored, as kind keeps its default when no device is met.
    if (grid_)
        with_branch_device(*grid_, circuit_position(c.passive_branch_data.original_idx, k),
                           [&](const auto& d) { kind = device_type_to_text(d.device_type); });
    return kind;
}

std::string DeviceNames::voltage_controller(const NumericalCircuit& c, int block, arma::uword k) const {
    // For block 2 this binds to the batteries but is not read: names and original_idx both come
    // from the shunts.
    const GeneratorData& rows = block == 0 ? c.generator_data : c.battery_data;
    const std::vector<std::string>& names = block == 2 ? c.shunt_data.names : rows.names;
    if (k < names.size() && !names[k].empty()) return names[k];
    const uint64_t pos = circuit_position(block == 2 ? c.shunt_data.original_idx : rows.original_idx, k);
    if (grid_) {
        auto name_in = [](const auto& list, uint64_t i) -> const std::string* {
            return i < list.size() && list[i] ? &list[i]->name : nullptr;
        };
        // Both shunt lists share one numbering: with 4 shunts, position 5 is controllable shunt 1.
        // The unsigned subtraction is reached only when pos is at least the shunt count, so it
        // cannot wrap.
        const std::string* name = block == 0                     ? name_in(grid_->generators, pos)
                                  : block == 1                   ? name_in(grid_->batteries, pos)
                                  : pos < grid_->shunts.size() ? name_in(grid_->shunts, pos)
                                                               : name_in(grid_->controllable_shunts,
                                                                         pos - grid_->shunts.size());
        if (name) return *name;
    }
    return std::to_string(pos);
}

}  // namespace mivo
