#include "engine/simulations/opf/opf_load_block.h"

#include <string>

namespace mivo {

LpExp add_load_shedding(uint64_t i, BusOpfVars& bus, const LoadData& load_data, LoadOpfVars& load, LpModel& model,
                        double Sbase) {
    LpExp objective;
    const uint64_t nload = load_data.bus_idx.n_elem;
    for (uint64_t k = 0; k < nload; ++k) {
        const int64_t b = load_data.bus_idx(k);
        if (load_data.active(k) == 0 || b < 0) {
            load.load_shedding.at(i, k) = LpAtom(0.0);
            continue;
        }
        // The constant-current and constant-impedance parts at 1 p.u. voltage,
        // as the DC power flow counts them.
        const double P = (load_data.S(k) + load_data.I(k) + load_data.Y(k)).real() / Sbase;
        if (P > 0.0) {
            const LpVarPtr shedding =
                add_nonneg_var(model, "load_shedding_" + std::to_string(i) + "_" + std::to_string(k), P);
            load.load_shedding.at(i, k) = LpAtom(shedding);
            load.load_power.at(i, k) = LpAtom(LpExp(shedding->column(), -1.0, P));
            const LpExp cost(shedding->column(), load_data.cost(k), 0.0);
            load.load_shedding_cost.at(i, k) = LpAtom(cost);
            objective += cost;
        } else {
            load.load_shedding.at(i, k) = LpAtom(0.0);
            load.load_power.at(i, k) = LpAtom(P);
        }
        const LpAtom& served = load.load_power.at(i, k);
        LpAtom::addAtomToExp(bus.Pbalance.at(i, static_cast<uint64_t>(b)).ensureMutableExp(), served, -1.0);
        LpAtom::addAtomToExp(bus.Pinj.at(i, static_cast<uint64_t>(b)).ensureMutableExp(), served, -1.0);
    }
    return objective;
}

void add_shunt_conductance(uint64_t i, BusOpfVars& bus, const ShuntData& shunt_data, double Sbase) {
    for (uint64_t k = 0; k < shunt_data.bus_idx.n_elem; ++k) {
        const int64_t b = shunt_data.bus_idx(k);
        const double G = shunt_data.Y(k).real();
        // A shunt without conductance leaves an otherwise untouched bus isolated.
        if (shunt_data.active(k) == 0 || b < 0 || G == 0.0) continue;
        bus.Pbalance.at(i, static_cast<uint64_t>(b)).ensureMutableExp().offset -= G / Sbase;
        bus.Pinj.at(i, static_cast<uint64_t>(b)).ensureMutableExp().offset -= G / Sbase;
    }
}

}  // namespace mivo
