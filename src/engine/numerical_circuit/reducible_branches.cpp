/*
 * Merges buses joined by active reducible branches into one representative bus per group and
 * redirects the bus references of the device blocks to it. The work runs in a fixed order: collect
 * the branches, check every reference, find the groups through a bus adjacency, choose the control
 * state each group keeps, then remap the columns. bus_reduction_map links the last two stages and
 * stays in the circuit afterwards. Merged buses keep their positions and are only switched off, so
 * nbus and the column lengths do not change.
 */
#include "engine/numerical_circuit/reducible_branches.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/numerical_circuit/block_rows.h"
#include "engine/numerical_circuit/csc_build.h"
#include "engine/numerical_circuit/islands.h"
#include "engine/numerical_circuit/numerical_circuit.h"

namespace mivo {

namespace {

using block_rows::kIndexOutOfBounds;

// Negative positions mean no bus and pass. The sign is tested before the cast, since -1 as an
// unsigned number would exceed any nbus and be refused.
void check_buses(const arma::ivec& column, uint64_t nbus) {
    for (arma::uword i = 0; i < column.n_elem; ++i)
        if (column[i] >= 0 && static_cast<uint64_t>(column[i]) >= nbus) throw std::out_of_range(kIndexOutOfBounds);
}

// Non-negative bus positions of column through the reduction map.
void remap(arma::ivec& column, const arma::uvec& bus_map) {
    // The map is read without a bounds check, so the column must have passed check_buses first.
    // With map 0, 0, 2 a column 1, -1, 2 becomes 0, -1, 2.
    for (arma::uword i = 0; i < column.n_elem; ++i)
        if (column[i] >= 0) column[i] = static_cast<arma::sword>(bus_map[static_cast<arma::uword>(column[i])]);
}

}  // namespace

// The merge compares these numbers, so their order is a ranking and not just a label. Tests run
// from the highest class down: Va with Vm gives 6 whatever P and Q say, while P and Q together
// without voltage control give 1, the same as no flags at all.
int bus_control_class(const BusData& bd, arma::uword b) {
    const bool p = bd.is_p_controlled.at(b);
    const bool q = bd.is_q_controlled.at(b);
    const bool vm = bd.is_vm_controlled.at(b);
    const bool va = bd.is_va_controlled.at(b);
    if (va && vm) return 6;
    if (va) return 5;
    if (vm && !q) return 4;
    if (vm) return 3;
    if (p && !q) return 2;
    return 1;
}

uint64_t NumericalCircuit::process_reducible_branches() {
    const uint64_t nbus = bus_data.nbus;
    const PassiveBranchData& pd = passive_branch_data;

    // Triplets of a branch-by-bus incidence: each accepted branch adds two entries in its own row
    // k, one per end.
    std::vector<arma::uword> rows;
    std::vector<arma::uword> cols;
    uint64_t count = 0;
    for (arma::uword k = 0; k < pd.nelm; ++k) {
        if (pd.active(k) == 0 || !pd.reducible.at(k)) continue;
        const arma::sword f = pd.F(k);
        const arma::sword t = pd.T(k);
        // A branch with a missing end or with both ends on one bus has nothing to merge and is not
        // counted.
        if (f < 0 || t < 0 || f == t) continue;
        if (static_cast<uint64_t>(f) >= nbus || static_cast<uint64_t>(t) >= nbus)
            throw std::out_of_range(kIndexOutOfBounds);
        rows.push_back(k);
        cols.push_back(static_cast<arma::uword>(f));
        rows.push_back(k);
        cols.push_back(static_cast<arma::uword>(t));
        // Counts branches, not merged buses: two parallel switches between the same pair of buses
        // count as 2.
        ++count;
    }
    // Leaving here keeps bus_reduction_map and is_reduced as they were, including the result of an
    // earlier merge.
    if (count == 0) return 0;

    // Every bus reference is checked before anything changes.
    for (const BranchParentData* block :
         {static_cast<const BranchParentData*>(&passive_branch_data), static_cast<const BranchParentData*>(&vsc_data),
          static_cast<const BranchParentData*>(&hvdc_data)}) {
        check_buses(block->F, nbus);
        check_buses(block->T, nbus);
    }
    // These columns are the ones remapped at the end, apart from the F and T checked above. A new
    // column holding bus positions has to be added both here and there.
    for (const arma::ivec* column :
         {&vsc_data.F_dcn, &vsc_data.control1_bus_idx, &vsc_data.control2_bus_idx,
          &active_branch_data.tap_controlled_buses, &load_data.bus_idx, &generator_data.bus_idx,
          &generator_data.controllable_bus_idx, &battery_data.bus_idx, &battery_data.controllable_bus_idx,
          &shunt_data.bus_idx, &shunt_data.controllable_bus_idx})
        check_buses(*column, nbus);
    if (bus_data.Vbus.n_elem < nbus || bus_data.active.n_elem < nbus || bus_data.bus_types.size() < nbus)
        throw std::out_of_range(kIndexOutOfBounds);

    // An off-diagonal entry of CᵀC is nonzero when a branch joins the two buses. Branches 0-1 and
    // 1-2 give entries for those pairs but none for 0-2; the island search still puts all three
    // buses in one group.
    const arma::SpMat<int> C = csc_from_triplets<int>(pd.nelm, nbus, rows, cols, std::vector<int>(rows.size(), 1));
    const arma::SpMat<int> A(C.t() * C);

    bus_reduction_map.set_size(nbus);
    // Starts as the identity, so a bus outside every group of two or more maps to itself.
    for (arma::uword b = 0; b < nbus; ++b) bus_reduction_map[b] = b;

    const std::deque<arma::uvec> groups = find_islands(A, bus_data.active);
    for (const arma::uvec& group : groups) {
        if (group.n_elem < 2) continue;
        // The first member represents the group and is the only one left active. The groups were
        // computed before this loop, so switching the others off cannot affect the search.
        const arma::uword r = group[0];
        for (arma::uword i = 1; i < group.n_elem; ++i) {
            bus_reduction_map[group[i]] = r;
            bus_data.active[group[i]] = 0;
        }

        // The member whose state the group takes.
        arma::uword s = r;
        int cls = bus_control_class(bus_data, r);
        // Magnitudes matter only between classes that control Vm; -1 marks a class without one.
        double mag = (cls == 6 || cls == 4 || cls == 3) ? std::abs(bus_data.Vbus[r]) : -1.0;
        for (arma::uword i = 1; i < group.n_elem; ++i) {
            const arma::uword m = group[i];
            const int c = bus_control_class(bus_data, m);
            // A higher class wins, and within one class the larger voltage magnitude does, with
            // ties keeping the earlier bus. For class 3 at 1.00, class 4 at 0.98 and class 4 at
            // 1.02, the second replaces the first and the third replaces the second.
            if (c == 6 || c == 4 || c == 3) {
                const double vm = std::abs(bus_data.Vbus[m]);
                if (c > cls) {
                    s = m;
                    cls = c;
                    mag = vm;
                } else if (c == cls && vm > mag) {
                    s = m;
                    mag = vm;
                }
            } else if (c == 5) {
                // Va alone outranks everything except class 6 and an earlier class 5, so the first
                // such bus is kept.
                if (cls <= 4) {
                    s = m;
                    cls = c;
                    mag = -1.0;
                }
            } else if (c == 2) {
                if (cls == 1) {
                    s = m;
                    cls = c;
                    mag = -1.0;
                }
            }
        }
        // The state moves to the representative, whose position does not change even when another
        // member supplies the control flags.
        if (s != r) {
            bus_data.bus_types[r] = bus_data.bus_types[s];
            bus_data.is_p_controlled[r] = bus_data.is_p_controlled[s];
            bus_data.is_q_controlled[r] = bus_data.is_q_controlled[s];
            bus_data.is_vm_controlled[r] = bus_data.is_vm_controlled[s];
            bus_data.is_va_controlled[r] = bus_data.is_va_controlled[s];
        }
        bus_data.Vbus[r] = bus_data.Vbus[s];
    }

    // Runs after all groups are settled, because each remap needs the complete map.
    passive_branch_data.remap_buses(bus_reduction_map);
    vsc_data.remap_buses(bus_reduction_map);
    hvdc_data.remap_buses(bus_reduction_map);
    remap(load_data.bus_idx, bus_reduction_map);
    generator_data.remap_buses(bus_reduction_map);
    battery_data.remap_buses(bus_reduction_map);
    remap(shunt_data.bus_idx, bus_reduction_map);
    // Control references follow their merged bus.
    remap(shunt_data.controllable_bus_idx, bus_reduction_map);
    remap(active_branch_data.tap_controlled_buses, bus_reduction_map);
    remap(vsc_data.F_dcn, bus_reduction_map);
    remap(vsc_data.control1_bus_idx, bus_reduction_map);
    remap(vsc_data.control2_bus_idx, bus_reduction_map);

    is_reduced = true;
    return count;
}

}  // namespace mivo
