/*
 * Puts the loads and shunts of one time index into the bus expressions. A positive load becomes
 * its demand minus a bounded shedding variable that is priced in the returned objective, while
 * other loads and the shunt conductances enter as constants. Both functions subtract the same
 * amounts from Pbalance and Pinj, which keeps the two in step. Shunts count only on energized
 * islands, found from the slack buses and the units in service.
 */
#include "engine/simulations/opf/opf_load_block.h"

#include <string>
#include <vector>

#include "engine/numerical_circuit/islands.h"

namespace mivo {

namespace {

// 1 for the buses of the islands that hold a slack bus or a generator or
// battery in service.
std::vector<uint8_t> energized_buses(const NumericalCircuit& nc, const arma::uvec& slack_buses) {
    const uint64_t nbus = nc.bus_data.nbus;
    std::vector<uint8_t> source(nbus, 0);
    // Negative or too large bus indices are ignored, so a unit without a bus feeds no island.
    const auto mark = [&](int64_t b) {
        if (b >= 0 && static_cast<uint64_t>(b) < nbus) source[static_cast<uint64_t>(b)] = 1;
    };
    for (const uint64_t s : slack_buses) mark(static_cast<int64_t>(s));
    const auto mark_units = [&](const GeneratorData& units) {
        for (uint64_t k = 0; k < units.active.n_elem && k < units.bus_idx.n_elem; ++k)
            if (units.active(k) != 0) mark(units.bus_idx(k));
    };
    mark_units(nc.generator_data);
    mark_units(nc.battery_data);
    std::vector<uint8_t> energized(nbus, 0);
    for (const arma::uvec& island : find_circuit_islands(nc, true)) {
        bool fed = false;
        // One source anywhere in the island is enough to energize all of its buses.
        for (const arma::uword b : island) fed = fed || source[b] != 0;
        if (fed)
            for (const arma::uword b : island) energized[b] = 1;
    }
    return energized;
}

}  // namespace

LpExp add_load_shedding(uint64_t i, BusOpfVars& bus, const LoadData& load_data, LoadOpfVars& load, LpModel& model,
                        double Sbase) {
    LpExp objective;
    const uint64_t nload = load_data.bus_idx.n_elem;
    for (uint64_t k = 0; k < nload; ++k) {
        const int64_t b = load_data.bus_idx(k);
        // Such a load adds nothing to the balances. Its shedding is set to 0 and its load_power
        // entry is not written here.
        if (load_data.active(k) == 0 || b < 0) {
            load.load_shedding.at(i, k) = LpAtom(0.0);
            continue;
        }
        // The constant-current and constant-impedance parts at 1 p.u. voltage,
        // as the DC power flow counts them.
        const double P = (load_data.S(k) + load_data.I(k) + load_data.Y(k)).real() / Sbase;
        // Only a positive demand can be shed. With 50 MW and Sbase 100, P is 0.5, shedding lies
        // between 0 and 0.5, and the served power is 0.5 - shedding.
        if (P > 0.0) {
            const LpVarPtr shedding =
                add_nonneg_var(model, "load_shedding_" + std::to_string(i) + "_" + std::to_string(k), P);
            load.load_shedding.at(i, k) = LpAtom(shedding);
            load.load_power.at(i, k) = LpAtom(LpExp(shedding->column(), -1.0, P));
            const LpExp cost(shedding->column(), load_data.cost(k), 0.0);
            load.load_shedding_cost.at(i, k) = LpAtom(cost);
            objective += cost;
        } else {
            // A negative load stays fixed at P, so -0.2 is subtracted below and raises the bus
            // balance by 0.2.
            load.load_shedding.at(i, k) = LpAtom(0.0);
            load.load_power.at(i, k) = LpAtom(P);
        }
        const LpAtom& served = load.load_power.at(i, k);
        LpAtom::addAtomToExp(bus.Pbalance.at(i, static_cast<uint64_t>(b)).ensureMutableExp(), served, -1.0);
        LpAtom::addAtomToExp(bus.Pinj.at(i, static_cast<uint64_t>(b)).ensureMutableExp(), served, -1.0);
    }
    return objective;
}

void add_shunt_conductance(uint64_t i, BusOpfVars& bus, const NumericalCircuit& nc, const arma::uvec& slack_buses) {
    const ShuntData& shunts = nc.shunt_data;
    std::vector<uint8_t> energized;  // found at the first shunt that draws
    for (uint64_t k = 0; k < shunts.bus_idx.n_elem; ++k) {
        const int64_t b = shunts.bus_idx(k);
        const double G = shunts.Y(k).real();
        // A shunt without conductance leaves an otherwise untouched bus isolated.
        if (shunts.active(k) == 0 || b < 0 || G == 0.0) continue;
        // The island search runs at most once per call for a circuit with buses, and not at all
        // when no shunt draws.
        if (energized.empty()) energized = energized_buses(nc, slack_buses);
        const auto bu = static_cast<uint64_t>(b);
        if (bu < energized.size() && energized[bu] == 0) continue;
        // A conductance of 5 MW at Sbase 100 lowers both offsets by 0.05.
        bus.Pbalance.at(i, bu).ensureMutableExp().offset -= G / nc.Sbase;
        bus.Pinj.at(i, bu).ensureMutableExp().offset -= G / nc.Sbase;
    }
}

}  // namespace mivo
