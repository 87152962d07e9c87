// Island detection (adjacency and island search), island extraction and
// splitting of a numerical circuit.

#include "engine/numerical_circuit/islands.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/numerical_circuit/block_rows.h"
#include "engine/numerical_circuit/compile_messages.h"
#include "engine/numerical_circuit/csc_build.h"
#include "engine/numerical_circuit/device_names.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/voltage_control.h"

namespace mivo {

namespace {

using block_rows::kIndexOutOfBounds;

// A bus position of an element: true when it is a bus of the circuit, false
// when negative (not connected); std::out_of_range at or past nbus.
bool valid_bus(arma::sword b, uint64_t nbus) {
    if (b < 0) return false;
    if (static_cast<uint64_t>(b) >= nbus) throw std::out_of_range(kIndexOutOfBounds);
    return true;
}

// Rows j, ascending, of an active element with distinct ends both inside the
// island.
arma::uvec select_island_branches(const arma::ivec& bus_map, const BranchParentData& block) {
    const uint64_t nbus = bus_map.n_elem;
    std::vector<arma::uword> rows;
    for (arma::uword j = 0; j < block.nelm; ++j) {
        if (block.active(j) == 0) continue;
        const arma::sword f = block.F(j);
        const arma::sword t = block.T(j);
        if (f == t) continue;
        const bool fv = valid_bus(f, nbus);
        const bool tv = valid_bus(t, nbus);
        if (fv && tv && bus_map[f] >= 0 && bus_map[t] >= 0) rows.push_back(j);
    }
    return arma::uvec(rows);
}

// Rows j, ascending, of an active device whose bus is inside the island.
arma::uvec select_island_injections(const arma::ivec& bus_map, const arma::Col<int>& active, const arma::ivec& bus_idx,
                                    uint64_t nelm) {
    const uint64_t nbus = bus_map.n_elem;
    std::vector<arma::uword> rows;
    for (arma::uword j = 0; j < nelm; ++j) {
        if (active(j) == 0) continue;
        const arma::sword b = bus_idx(j);
        if (valid_bus(b, nbus) && bus_map[b] >= 0) rows.push_back(j);
    }
    return arma::uvec(rows);
}

// Non-negative entries of column at rows must be below n (buses, or
// converter rows for the controlled-branch columns).
void check_bus_column(const arma::ivec& column, const arma::uvec& rows, uint64_t n) {
    for (arma::uword i = 0; i < rows.n_elem; ++i) (void)valid_bus(column(rows[i]), n);
}

HvdcData slice_hvdc(const HvdcData& parent, const arma::uvec& rows, const arma::uvec& buses,
                    const arma::ivec& bus_map) {
    using block_rows::take;
    HvdcData h(rows.n_elem, buses.n_elem);
    static_cast<BranchParentData&>(h) = BranchParentData(parent, rows, buses, bus_map);
    h.dispatchable = take(parent.dispatchable, rows);
    h.r = take(parent.r, rows);
    h.Pset = take(parent.Pset, rows);
    h.Pt = take(parent.Pt, rows);
    h.Vset_f = take(parent.Vset_f, rows);
    h.Vset_t = take(parent.Vset_t, rows);
    h.Vnf = take(parent.Vnf, rows);
    h.Vnt = take(parent.Vnt, rows);
    h.angle_droop = take(parent.angle_droop, rows);
    h.control_mode = take(parent.control_mode, rows);
    h.Qmin_f = take(parent.Qmin_f, rows);
    h.Qmax_f = take(parent.Qmax_f, rows);
    h.Qmin_t = take(parent.Qmin_t, rows);
    h.Qmax_t = take(parent.Qmax_t, rows);
    return h;
}

VscData slice_vsc(const VscData& parent, const arma::uvec& rows, const arma::uvec& buses, const arma::ivec& bus_map,
                  Logger& logger) {
    using block_rows::take;
    VscData v(rows.n_elem, buses.n_elem);
    static_cast<BranchParentData&>(v) = BranchParentData(parent, rows, buses, bus_map);
    v.F_dcn = take(parent.F_dcn, rows);
    v.Kdp = take(parent.Kdp, rows);
    v.alpha1 = take(parent.alpha1, rows);
    v.alpha2 = take(parent.alpha2, rows);
    v.alpha3 = take(parent.alpha3, rows);
    v.control1 = take(parent.control1, rows);
    v.control2 = take(parent.control2, rows);
    v.control1_val = take(parent.control1_val, rows);
    v.control2_val = take(parent.control2_val, rows);
    v.control1_val_min = take(parent.control1_val_min, rows);
    v.control1_val_max = take(parent.control1_val_max, rows);
    v.control1_val_droop = take(parent.control1_val_droop, rows);
    v.control1_droop_val = take(parent.control1_droop_val, rows);
    v.control1_droop_val_min = take(parent.control1_droop_val_min, rows);
    v.control1_droop_val_max = take(parent.control1_droop_val_max, rows);
    v.control2_val_min = take(parent.control2_val_min, rows);
    v.control2_val_max = take(parent.control2_val_max, rows);
    v.control2_val_droop = take(parent.control2_val_droop, rows);
    v.control2_droop_val = take(parent.control2_droop_val, rows);
    v.control2_droop_val_min = take(parent.control2_droop_val_min, rows);
    v.control2_droop_val_max = take(parent.control2_droop_val_max, rows);
    v.control1_bus_idx = take(parent.control1_bus_idx, rows);
    v.control2_bus_idx = take(parent.control2_bus_idx, rows);
    v.control1_branch_idx = take(parent.control1_branch_idx, rows);
    v.control2_branch_idx = take(parent.control2_branch_idx, rows);
    v.min_ac_voltage = take(parent.min_ac_voltage, rows);
    v.ysvs = take(parent.ysvs, rows);

    // Bus references renumbered into the island; a bus left outside is
    // reported and kept as -1.
    for (arma::uword k = 0; k < v.nelm; ++k) {
        for (arma::ivec* column : {&v.F_dcn, &v.control1_bus_idx, &v.control2_bus_idx}) {
            arma::sword& b = (*column)[k];
            if (b < 0) continue;
            b = bus_map[b];
            if (b < 0)
                logger.add_error(std::string(compile_messages::kDisconnectedNodeHead)
                                     .append(std::to_string(k))
                                     .append(compile_messages::kDisconnectedNodeTail),
                                 std::to_string(b));
        }
    }

    // Controlled converter rows renumbered into the island's own rows (-1
    // when the converter is not in the island).
    arma::ivec row_map(parent.nelm);
    row_map.fill(-1);
    for (arma::uword k = 0; k < rows.n_elem; ++k) row_map(rows[k]) = static_cast<arma::sword>(k);
    for (arma::ivec* column : {&v.control1_branch_idx, &v.control2_branch_idx})
        for (arma::uword k = 0; k < v.nelm; ++k) {
            arma::sword& r = (*column)[k];
            if (r < 0) continue;
            r = row_map(r);
        }
    return v;
}

// The voltage-controlled buses of the island's generators and batteries.
void apply_remote_voltage_control(const GeneratorData& gd, BusData& bd) {
    for (arma::uword k = 0; k < gd.nelm; ++k) {
        if (gd.active(k) == 0 || gd.control_mode.at(k) != GeneratorControlMode::V) continue;
        const arma::sword n = gd.controllable_bus_idx(k);
        if (n < 0 || static_cast<uint64_t>(n) >= bd.nbus) continue;
        // Only a control that the merge made local (the regulated bus is now
        // the device's own) changes: a remote one keeps the types the compile
        // step gave its two buses, and a slack keeps its type.
        if (n != gd.bus_idx(k) || bd.bus_types.at(n) == BusMode::Slack) continue;
        bd.bus_types.at(n) = BusMode::PV;
        bd.is_p_controlled.at(n) = true;
        bd.is_q_controlled.at(n) = false;
        bd.is_vm_controlled.at(n) = true;
        bd.is_va_controlled.at(n) = bd.is_dc(n) != 0;
    }
}

}  // namespace

namespace {

// The islands of the buses linked by a compressed-column pattern of n
// columns (a column lists the neighbours of its bus; repeats and the bus
// itself may appear): each island ascending, islands in the order of their
// first bus; inactive buses belong to none.
std::deque<arma::uvec> find_islands_csc(arma::uword n, const arma::uword* col_ptrs, const arma::uword* row_indices,
                                        const arma::Col<int>& bus_active) {
    std::deque<arma::uvec> islands;
    std::vector<bool> visited(n, false);
    std::vector<bool> in_island(n, false);
    std::vector<arma::uword> island;
    std::vector<arma::uword> stack;
    island.reserve(n);
    stack.reserve(n);
    arma::uword remaining = n;

    for (arma::uword i = 0; i < n && remaining > 0; ++i) {
        if (visited[i] || bus_active[i] == 0) continue;
        island.clear();
        stack.push_back(i);
        while (!stack.empty()) {
            const arma::uword a = stack.back();
            stack.pop_back();
            if (visited[a]) continue;
            visited[a] = true;
            island.push_back(a);
            for (arma::uword e = col_ptrs[a]; e < col_ptrs[a + 1]; ++e) {
                const arma::uword b = row_indices[e];
                if (!visited[b] && bus_active[b] != 0) stack.push_back(b);
            }
        }
        if (island.size() > (n - i) / 16) {
            // A large island is put in order by one pass over the buses from
            // its first one (every bus below i is in an earlier island or
            // inactive), cheaper than a sort.
            for (const arma::uword b : island) in_island[b] = true;
            arma::uword out = 0;
            for (arma::uword b = i; out < island.size(); ++b) {
                if (!in_island[b]) continue;
                in_island[b] = false;
                island[out++] = b;
            }
        } else if (island.size() > 1) {
            std::sort(island.begin(), island.end());
        }
        islands.emplace_back(island);
        remaining -= island.size();
    }
    return islands;
}

// Calls add(f, t) for every row get_adjacency links: active, both ends valid,
// distinct and on active buses (passive branches, converters, and HVDC links
// when they join islands).
template <typename Add>
void for_each_link(const NumericalCircuit& nc, bool consider_hvdc_as_island_links, Add&& add) {
    const uint64_t nbus = nc.bus_data.nbus;
    auto block = [&](const BranchParentData& b) {
        for (arma::uword k = 0; k < b.nelm; ++k) {
            if (b.active(k) == 0) continue;
            const arma::sword f = b.F(k);
            const arma::sword t = b.T(k);
            const bool fv = valid_bus(f, nbus);
            const bool tv = valid_bus(t, nbus);
            if (!fv || !tv || f == t) continue;
            if (nc.bus_data.active(f) == 0 || nc.bus_data.active(t) == 0) continue;
            add(static_cast<arma::uword>(f), static_cast<arma::uword>(t));
        }
    };
    block(nc.passive_branch_data);
    block(nc.vsc_data);
    if (consider_hvdc_as_island_links) block(nc.hvdc_data);
}

}  // namespace

// Built straight from the links (no incidence product).
std::deque<arma::uvec> find_circuit_islands(const NumericalCircuit& nc, bool consider_hvdc_as_island_links) {
    const arma::uword n = nc.bus_data.nbus;
    std::vector<arma::uword> col_ptrs(n + 1, 0);
    for_each_link(nc, consider_hvdc_as_island_links, [&](arma::uword f, arma::uword t) {
        ++col_ptrs[f + 1];
        ++col_ptrs[t + 1];
    });
    if (nc.bus_data.active.n_elem < n) throw std::invalid_argument("find_islands: fewer bus states than buses");
    for (arma::uword c = 0; c < n; ++c) col_ptrs[c + 1] += col_ptrs[c];
    std::vector<arma::uword> next(col_ptrs.begin(), col_ptrs.end() - 1);
    std::vector<arma::uword> rows(col_ptrs[n]);
    for_each_link(nc, consider_hvdc_as_island_links, [&](arma::uword f, arma::uword t) {
        rows[next[f]++] = t;
        rows[next[t]++] = f;
    });
    return find_islands_csc(n, col_ptrs.data(), rows.data(), nc.bus_data.active);
}

std::deque<arma::uvec> find_islands(const arma::SpMat<int>& adjacency, const arma::Col<int>& bus_active) {
    const arma::uword n = adjacency.n_rows;
    if (adjacency.n_cols != n) throw std::invalid_argument("find_islands: the adjacency matrix is not square");
    if (bus_active.n_elem < n) throw std::invalid_argument("find_islands: fewer bus states than buses");
    adjacency.sync();
    return find_islands_csc(n, adjacency.col_ptrs, adjacency.row_indices, bus_active);
}

arma::SpMat<int> NumericalCircuit::get_adjacency(bool consider_hvdc_as_island_links) const {
    const uint64_t nbus = bus_data.nbus;
    const uint64_t nbr = passive_branch_data.nelm;
    const uint64_t nvsc = vsc_data.nelm;
    const uint64_t nelm = nbr + nvsc + (consider_hvdc_as_island_links ? hvdc_data.nelm : 0);

    // One incidence row per link (rows of skipped elements would stay empty).
    std::vector<arma::uword> rows;
    std::vector<arma::uword> cols;
    rows.reserve(2 * nelm);
    cols.reserve(2 * nelm);
    arma::uword r = 0;
    for_each_link(*this, consider_hvdc_as_island_links, [&](arma::uword f, arma::uword t) {
        rows.push_back(r);
        cols.push_back(f);
        rows.push_back(r);
        cols.push_back(t);
        ++r;
    });

    const arma::SpMat<int> C = csc_from_triplets<int>(nelm, nbus, rows, cols, std::vector<int>(rows.size(), 1));
    return arma::SpMat<int>(C.t() * C);
}

NumericalCircuit NumericalCircuit::get_island(const arma::uvec& bus_indices, Logger& logger) const {
    const uint64_t nbus = bus_data.nbus;
    arma::ivec bus_map(nbus);
    bus_map.fill(-1);
    for (arma::uword i = 0; i < bus_indices.n_elem; ++i) {
        const arma::uword b = bus_indices[i];
        if (b >= nbus) throw std::out_of_range(kIndexOutOfBounds);
        if (bus_map[b] >= 0)
            throw std::invalid_argument("get_island: bus " + std::to_string(b) + " is listed more than once");
        bus_map[b] = static_cast<arma::sword>(i);
    }

    const arma::uvec br_rows = select_island_branches(bus_map, passive_branch_data);
    const arma::uvec hvdc_rows = select_island_branches(bus_map, hvdc_data);
    const arma::uvec vsc_rows = select_island_branches(bus_map, vsc_data);
    const arma::uvec load_rows =
        select_island_injections(bus_map, load_data.active, load_data.bus_idx, load_data.nelm);
    const arma::uvec gen_rows =
        select_island_injections(bus_map, generator_data.active, generator_data.bus_idx, generator_data.nelm);
    const arma::uvec batt_rows =
        select_island_injections(bus_map, battery_data.active, battery_data.bus_idx, battery_data.nelm);
    const arma::uvec shunt_rows =
        select_island_injections(bus_map, shunt_data.active, shunt_data.bus_idx, shunt_data.nelm);
    check_bus_column(generator_data.controllable_bus_idx, gen_rows, nbus);
    check_bus_column(battery_data.controllable_bus_idx, batt_rows, nbus);
    check_bus_column(shunt_data.controllable_bus_idx, shunt_rows, nbus);
    check_bus_column(vsc_data.F_dcn, vsc_rows, nbus);
    check_bus_column(vsc_data.control1_bus_idx, vsc_rows, nbus);
    check_bus_column(vsc_data.control2_bus_idx, vsc_rows, nbus);
    check_bus_column(vsc_data.control1_branch_idx, vsc_rows, vsc_data.nelm);
    check_bus_column(vsc_data.control2_branch_idx, vsc_rows, vsc_data.nelm);

    ShuntData shunts(shunt_data, shunt_rows, bus_indices, bus_map);
    LoadData loads(load_data, load_rows, bus_indices, bus_map);
    BatteryData batteries(battery_data, batt_rows, bus_indices, bus_map);
    GeneratorData generators(generator_data, gen_rows, bus_indices, bus_map);
    VscData vscs = slice_vsc(vsc_data, vsc_rows, bus_indices, bus_map, logger);
    HvdcData hvdcs = slice_hvdc(hvdc_data, hvdc_rows, bus_indices, bus_map);
    PassiveBranchData passive(passive_branch_data, br_rows, bus_indices, bus_map);
    ActiveBranchData active(active_branch_data, br_rows, bus_indices.n_elem);
    BusData buses(bus_data, bus_indices);

    NumericalCircuit island(Sbase, t_idx, std::move(buses), std::move(active), std::move(passive), std::move(hvdcs),
                            std::move(vscs), std::move(generators), std::move(batteries), std::move(loads),
                            std::move(shunts));
    if (is_reduced) {
        apply_remote_voltage_control(island.generator_data, island.bus_data);
        apply_remote_voltage_control(island.battery_data, island.bus_data);
    }
    return island;
}

IslandList NumericalCircuit::split_into_islands(Logger& logger, bool ignore_single_node_islands,
                                                bool consider_hvdc_as_island_links) const {
    const std::deque<arma::uvec> islands = find_circuit_islands(*this, consider_hvdc_as_island_links);
    IslandList result;
    for (const arma::uvec& island : islands)
        if (!ignore_single_node_islands || island.n_elem > 1) result.push_back(get_island(island, logger));
    return result;
}

namespace {

bool is_sequence(const arma::uvec& positions, arma::uword n) {
    if (positions.n_elem != n) return false;
    for (arma::uword i = 0; i < n; ++i)
        if (positions[i] != i) return false;
    return true;
}

// Every row active with two distinct ends on buses of the circuit (get_island keeps them all); with
// inactive_allowed, out-of-service rows need the same ends only.
bool keeps_every_branch(const BranchParentData& block, uint64_t nbus, bool inactive_allowed = false) {
    for (arma::uword k = 0; k < block.nelm; ++k) {
        const arma::sword f = block.F(k);
        const arma::sword t = block.T(k);
        if ((block.active(k) == 0 && !inactive_allowed) || f == t || f < 0 || t < 0 ||
            static_cast<uint64_t>(f) >= nbus || static_cast<uint64_t>(t) >= nbus)
            return false;
    }
    return is_sequence(block.original_idx, block.nelm);
}

// Every row active on a bus of the circuit, its controlled bus (if any) one too.
bool keeps_every_injection(const arma::Col<int>& active, const arma::ivec& bus_idx, const arma::ivec* controlled,
                           const arma::uvec& original_idx, uint64_t nelm, uint64_t nbus) {
    for (arma::uword k = 0; k < nelm; ++k) {
        if (active(k) == 0 || bus_idx(k) < 0 || static_cast<uint64_t>(bus_idx(k)) >= nbus) return false;
        if (controlled && (*controlled)(k) >= 0 && static_cast<uint64_t>((*controlled)(k)) >= nbus) return false;
    }
    return is_sequence(original_idx, nelm);
}

// Every active row as keeps_every_injection asks, and every bus reference of an out-of-service row below nbus.
// The power flow reads out-of-service generators and batteries as absent (their injections, reactive limits and
// voltage control all ask for active), so keeping them solves the same circuit as get_island, which drops them;
// except for a generator in Q-V droop mode, which the droop control counts whatever its state.
bool keeps_every_active_generator(const GeneratorData& g, bool droop_counts, uint64_t nbus) {
    for (arma::uword k = 0; k < g.nelm; ++k) {
        const bool off = g.active(k) == 0;
        if (!off && (g.bus_idx(k) < 0 || static_cast<uint64_t>(g.bus_idx(k)) >= nbus)) return false;
        if (off && g.bus_idx(k) >= 0 && static_cast<uint64_t>(g.bus_idx(k)) >= nbus) return false;
        if (off && droop_counts && g.control_mode.at(k) == GeneratorControlMode::QVDroop) return false;
        const arma::sword c = g.controllable_bus_idx(k);
        if (c >= 0 && static_cast<uint64_t>(c) >= nbus) return false;
    }
    return is_sequence(g.original_idx, g.nelm);
}

// get_island of every bus would copy the circuit unchanged in what a power flow reads.
bool is_whole_island(const NumericalCircuit& nc, const std::deque<arma::uvec>& islands,
                     bool ignore_single_node_islands, bool inactive_branches_in_place) {
    if (islands.size() != 1 || islands.front().n_elem != nc.bus_data.nbus) return false;
    return is_whole_circuit_island(nc, ignore_single_node_islands, inactive_branches_in_place);
}

}  // namespace

bool is_whole_circuit_island(const NumericalCircuit& nc, bool ignore_single_node_islands,
                             bool inactive_branches_in_place) {
    const uint64_t nbus = nc.bus_data.nbus;
    if (nc.is_reduced || nc.hvdc_data.nelm > 0 || nc.vsc_data.nelm > 0) return false;
    if (ignore_single_node_islands && nbus < 2) return false;
    if (!is_sequence(nc.bus_data.original_idx, nbus)) return false;
    const GeneratorData& g = nc.generator_data;
    const BatteryData& b = nc.battery_data;
    const LoadData& l = nc.load_data;
    const ShuntData& s = nc.shunt_data;
    return keeps_every_branch(nc.passive_branch_data, nbus, inactive_branches_in_place) &&
           keeps_every_injection(l.active, l.bus_idx, nullptr, l.original_idx, l.nelm, nbus) &&
           keeps_every_active_generator(g, true, nbus) && keeps_every_active_generator(b, false, nbus) &&
           keeps_every_injection(s.active, s.bus_idx, &s.controllable_bus_idx, s.original_idx, s.nelm, nbus);
}

namespace {

// A voltage-controlling device whose regulated bus lies in another island
// (or on no island): row k of a generator (0), battery (1) or shunt (2)
// block at bus `bus` regulating bus `regulated`.
struct ControlAcrossIslands {
    int block;
    arma::uword k;
    arma::uword bus;
    arma::uword regulated;
};

std::vector<ControlAcrossIslands> controls_across_islands(const NumericalCircuit& nc,
                                                          const std::deque<arma::uvec>& islands) {
    const uint64_t nbus = nc.bus_data.nbus;
    std::vector<ControlAcrossIslands> out;
    std::vector<arma::sword> island_of;  // built at the first remote control
    for_each_voltage_control(nc, [&](int block, arma::uword k, arma::sword b, arma::sword r) {
        if (b < 0 || r < 0 || b == r || static_cast<uint64_t>(b) >= nbus || static_cast<uint64_t>(r) >= nbus) return;
        if (island_of.empty()) {
            island_of.assign(nbus, -1);
            for (size_t i = 0; i < islands.size(); ++i)
                for (const arma::uword x : islands[i]) island_of[x] = static_cast<arma::sword>(i);
        }
        const arma::sword ib = island_of[static_cast<arma::uword>(b)];
        if (ib >= 0 && ib != island_of[static_cast<arma::uword>(r)])
            out.push_back({block, k, static_cast<arma::uword>(b), static_cast<arma::uword>(r)});
    });
    return out;
}

// Position of the circuit's bus b in the island (its buses ascending), or -1.
arma::sword island_position(const NumericalCircuit& island, arma::uword b) {
    const arma::uvec& buses = island.bus_data.original_idx;
    const auto it = std::lower_bound(buses.begin(), buses.end(), b);
    return it != buses.end() && *it == b ? static_cast<arma::sword>(it - buses.begin()) : -1;
}

// The P or PQV bus x of the island typed anew from the voltage controls of
// the island's devices: PQV while a device at another bus regulates it, P
// while a device of its own regulates another bus, PV while one holds its
// own voltage, else PQ.
void retype_controlled_bus(NumericalCircuit& island, arma::uword x) {
    BusData& bd = island.bus_data;
    const BusMode type = bd.bus_types.at(x);
    if (type != BusMode::P && type != BusMode::PQV) return;
    bool regulated = false, regulates = false, holds = false;
    for_each_voltage_control(island, [&](int, arma::uword, arma::sword b, arma::sword r) {
        const bool local = r < 0 || r == b;
        if (b == static_cast<arma::sword>(x)) (local ? holds : regulates) = true;
        if (!local && r == static_cast<arma::sword>(x)) regulated = true;
    });
    BusMode next = BusMode::PQ;
    if (type == BusMode::PQV && regulated)
        next = BusMode::PQV;
    else if (type == BusMode::P && regulates)
        next = BusMode::P;
    else if (holds)
        next = BusMode::PV;
    if (next != type) set_bus_type_pattern(bd, x, next);
}

// A device cannot hold the voltage of a bus of another island: it is logged
// and, in the island copies, solved at its specified reactive power, the
// buses involved typed anew.
void release_controls_across_islands(const NumericalCircuit& nc, const std::vector<ControlAcrossIslands>& controls,
                                     IslandList& storage, Logger& logger, const DeviceNames& names) {
    auto island_of = [&](arma::uword b) -> NumericalCircuit* {
        for (NumericalCircuit& island : storage)
            if (island_position(island, b) >= 0) return &island;
        return nullptr;
    };
    std::vector<std::pair<NumericalCircuit*, arma::uword>> to_retype;
    for (const ControlAcrossIslands& c : controls) {
        logger.add_warning(compile_messages::kRemoteOtherIslandControl, names.voltage_controller(nc, c.block, c.k),
                           names.bus(nc, c.regulated));
        if (NumericalCircuit* island = island_of(c.bus)) {
            auto release = [&](auto& block, auto fixed_mode) {
                for (arma::uword k = 0; k < block.nelm; ++k)
                    if (block.original_idx[k] == c.k) {
                        block.controllable[k] = 0;
                        block.controllable_bus_idx[k] = -1;
                        block.control_mode[k] = fixed_mode;
                    }
            };
            if (c.block == 0)
                release(island->generator_data, GeneratorControlMode::Q);
            else if (c.block == 1)
                release(island->battery_data, GeneratorControlMode::Q);
            else
                release(island->shunt_data, ShuntControlMode::Locked);
            to_retype.emplace_back(island, static_cast<arma::uword>(island_position(*island, c.bus)));
        }
        if (NumericalCircuit* island = island_of(c.regulated))
            to_retype.emplace_back(island, static_cast<arma::uword>(island_position(*island, c.regulated)));
    }
    for (const auto& [island, x] : to_retype) retype_controlled_bus(*island, x);
}

}  // namespace

std::vector<const NumericalCircuit*> islands_to_solve(const NumericalCircuit& nc, Logger& logger,
                                                      bool ignore_single_node_islands,
                                                      bool consider_hvdc_as_island_links, IslandList& storage,
                                                      bool inactive_branches_in_place, const DeviceNames* names) {
    const std::deque<arma::uvec> islands = find_circuit_islands(nc, consider_hvdc_as_island_links);
    if (is_whole_island(nc, islands, ignore_single_node_islands, inactive_branches_in_place)) return {&nc};
    storage.clear();
    for (const arma::uvec& island : islands)
        if (!ignore_single_node_islands || island.n_elem > 1) storage.push_back(nc.get_island(island, logger));
    const std::vector<ControlAcrossIslands> across = controls_across_islands(nc, islands);
    if (!across.empty()) release_controls_across_islands(nc, across, storage, logger, names ? *names : DeviceNames());
    std::vector<const NumericalCircuit*> result;
    result.reserve(storage.size());
    for (const NumericalCircuit& island : storage) result.push_back(&island);
    return result;
}

}  // namespace mivo
