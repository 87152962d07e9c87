/*
 * Applies a contingency group to a circuit and returns the resulting change of active power at
 * each bus. The change is measured rather than derived from the kind of contingency: the touched
 * devices' injections are subtracted, the status change is made, and the new injections are added.
 * Both passes must cover the same devices and enclose the status change, or the difference is
 * meaningless.
 */
#include "engine/simulations/contingencies/apply_contingency_group.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "engine/numerical_circuit/status_changes.h"

namespace mivo {

namespace {

// Adds sign times the active-power injection of device (kind, row) to its
// bus (or buses, for an HVDC link); rows or buses outside the blocks add
// nothing (the status change refuses them before anything changes).
void add_injection(const NumericalCircuit& nc, int kind, arma::uword k, double sign, arma::vec& out) {
    auto at_bus = [&](const arma::ivec& bus_idx, double value) {
        if (k >= bus_idx.n_elem) return;
        const int64_t b = bus_idx[k];
        if (b >= 0 && static_cast<arma::uword>(b) < out.n_elem) out[static_cast<arma::uword>(b)] += sign * value;
    };
    // A device out of service injects nothing, which is how switching shows up in the difference
    // of the two passes.
    auto in_service = [&](const arma::Col<int>& active) { return k < active.n_elem && active[k] != 0; };
    switch (kind) {
        case device_kind::kGenerator: {
            const auto& g = nc.generator_data;
            if (in_service(g.active) && k < g.p.n_elem) at_bus(g.bus_idx, g.p[k]);
            break;
        }
        case device_kind::kBattery: {
            const auto& g = nc.battery_data;
            if (in_service(g.active) && k < g.p.n_elem) at_bus(g.bus_idx, g.p[k]);
            break;
        }
        case device_kind::kLoad: {
            const auto& l = nc.load_data;
            // Loads and shunts consume, so their power enters with a minus sign.
            if (in_service(l.active) && k < l.S.n_elem) at_bus(l.bus_idx, -l.S[k].real());
            break;
        }
        case device_kind::kShunt: {
            const auto& s = nc.shunt_data;
            if (in_service(s.active) && k < s.Y.n_elem) at_bus(s.bus_idx, -s.Y[k].real());
            break;
        }
        case device_kind::kHvdc: {
            const auto& h = nc.hvdc_data;
            if (k >= h.Pset.n_elem) break;
            const double P = h.Pset[k];
            // The set point leaves the from bus and enters the to bus. Scaling it from 100 to 60
            // changes the from bus by 100 - 60 = +40 and the to bus by -40.
            if (k < h.F.n_elem && h.F[k] >= 0 && static_cast<arma::uword>(h.F[k]) < out.n_elem)
                out[static_cast<arma::uword>(h.F[k])] -= sign * P;
            if (k < h.T.n_elem && h.T[k] >= 0 && static_cast<arma::uword>(h.T[k]) < out.n_elem)
                out[static_cast<arma::uword>(h.T[k])] += sign * P;
            break;
        }
        default: break;
    }
}

}  // namespace

arma::vec apply_contingency_group(NumericalCircuit& nc, const std::deque<std::shared_ptr<Contingency>>& contingencies) {
    for (const auto& c : contingencies)
        if (!c) throw std::invalid_argument(kEmptyContingency);

    // The devices whose injection the group may change, each once.
    std::set<std::pair<int, arma::uword>> touched;
    // A device named by several contingencies must be measured once; counting it twice would
    // double its change.
    for (const auto& c : contingencies) {
        const auto [row, kind] = nc.find_branch(c->device_idtag);
        if (row < 0) continue;
        // add_injection reads an HVDC link's set point and not its in-service flag, so only
        // percentage changes are followed here.
        if (kind == device_kind::kHvdc && c->prop != ContingencyOperationTypes::PowerPercentage) continue;
        if (kind == device_kind::kGenerator || kind == device_kind::kBattery || kind == device_kind::kLoad ||
            kind == device_kind::kShunt || kind == device_kind::kHvdc)
            touched.emplace(kind, static_cast<arma::uword>(row));
    }

    arma::vec delta(nc.bus_data.nbus, arma::fill::zeros);
    // For a generator at 80 scaled to 0.5 this pass gives -80 and the second adds 40, a change of
    // -40. One switched off adds nothing back and gives -80; one already off gives 0.
    for (const auto& [kind, k] : touched) add_injection(nc, kind, k, -1.0, delta);
    nc.set_contingencies_status(contingencies, false);
    for (const auto& [kind, k] : touched) add_injection(nc, kind, k, 1.0, delta);
    return delta;
}

}  // namespace mivo
