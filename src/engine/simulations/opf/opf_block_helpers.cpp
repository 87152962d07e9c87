/*
 * The device blocks share these helpers to add a power to the bus expressions and to tie on/off
 * states of neighbouring time indices together.
 */
#include "engine/simulations/opf/opf_block_helpers.h"

#include <utility>

namespace mivo {

const std::string& name_at(const std::vector<std::string>& names, uint64_t k) {
    // Static storage keeps the returned reference valid after the call.
    static const std::string empty;
    return k < names.size() ? names[k] : empty;
}

void add_power_to_bus(BusOpfVars& bus, uint64_t i, uint64_t bu, const LpAtom& power) {
    LpAtom::addAtomToExp(bus.Pbalance.at(i, bu).ensureMutableExp(), power, 1.0);
    LpAtom::addAtomToExp(bus.Pinj.at(i, bu).ensureMutableExp(), power, 1.0);
    LpAtom::addAtomToExp(bus.Pgen.at(i, bu).ensureMutableExp(), power, 1.0);
}

void add_commitment_transition_rows(LpModel& model, const LpVarPtr& v, const LpVarPtr& u, const LpVarPtr& w,
                                    const LpAtom& u_before, bool first, const std::string& prefix,
                                    const std::string& suffix) {
    // Going from off to on (u_before = 0, u = 1) requires v - w = 1, hence v = 1 and w = 0.
    LpExp change(v->column(), 1.0, 0.0);
    change.add_term(w->column(), -1.0);
    change.add_term(u->column(), -1.0);
    LpAtom::addAtomToExp(change, u_before, 1.0);
    model.add_cst(std::move(change) == 0.0, prefix + (first ? "alg1_" : "alg3_") + suffix);
    // Without this row an unchanged state would also admit v = w = 1, a start-up and a shut-down
    // at once.
    LpExp once(v->column(), 1.0, 0.0);
    once.add_term(w->column(), 1.0);
    model.add_cst(std::move(once) <= 1.0, prefix + (first ? "alg2_" : "alg4_") + suffix);
}

}  // namespace mivo
