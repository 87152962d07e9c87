#include "engine/numerical_circuit/simulation_indices.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/voltage_control.h"
#include "utils/console.h"

namespace mivo {

SimulationIndices::SimulationIndices(const arma::vec& P, const std::vector<BusMode>& bus_types) {
    std::vector<arma::uword> pq_, pv_, vd_, pqv_, p_;
    for (std::vector<arma::uword>* set : {&pq_, &pv_, &vd_, &pqv_, &p_}) set->reserve(P.n_elem);
    for (arma::uword i = 0; i < bus_types.size(); ++i) {
        switch (bus_types[i]) {
            case BusMode::PQ: pq_.push_back(i); break;
            case BusMode::PV: pv_.push_back(i); break;
            case BusMode::Slack: vd_.push_back(i); break;
            case BusMode::PQV: pqv_.push_back(i); break;
            case BusMode::P: p_.push_back(i); break;
            default:
                write_stderr(std::string(matrix_checks::kUnknownBusType) +
                             std::to_string(static_cast<int32_t>(bus_types[i])) + "\n");
                (void)bus_mode_to_text(bus_types[i]);  // throws "BusMode to string failed"
                throw std::runtime_error("BusMode to string failed");
        }
    }
    std::vector<BusMode> types_ = bus_types;

    if (vd_.empty() && !pv_.empty()) {
        // The PV bus of largest injection; a later bus replaces the best only
        // with a strictly greater value, and the best starts at 0.
        size_t best = 0;
        double best_p = 0.0;
        for (size_t j = 0; j < pv_.size(); ++j) {
            matrix_checks::index_below(pv_[j], P.n_elem);
            if (P[pv_[j]] > best_p) {
                best_p = P[pv_[j]];
                best = j;
            }
        }
        const arma::uword slack = pv_[best];
        vd_.push_back(slack);
        types_[slack] = BusMode::Slack;
        pv_.erase(pv_.begin() + static_cast<std::ptrdiff_t>(best));
        slack_chosen = true;
    }

    // Every bus but the slack ones, ascending (each bus is in exactly one set).
    std::vector<char> is_slack(bus_types.size(), 0);
    for (const arma::uword b : vd_) is_slack[b] = 1;
    arma::uvec rest(bus_types.size() - vd_.size(), arma::fill::none);
    arma::uword n_rest = 0;
    for (arma::uword i = 0; i < bus_types.size(); ++i)
        if (!is_slack[i]) rest[n_rest++] = i;

    pq = arma::uvec(pq_);
    pv = arma::uvec(pv_);
    pqv = arma::uvec(pqv_);
    p = arma::uvec(p_);
    vd = arma::uvec(vd_);
    no_slack = std::move(rest);
    types = std::move(types_);
}

void SimulationIndices::update_bus_types(const arma::uvec& pq_, const arma::uvec& pv_, const arma::uvec& pqv_,
                                         const arma::uvec& p_) {
    pq = pq_;
    pv = pv_;
    pqv = pqv_;
    p = p_;
    p_regulated.reset();  // belongs to the old p
    held_locally.reset();
}

void SimulationIndices::update_bus_types(const arma::uvec& pq_, const arma::uvec& pv_) {
    pq = pq_;
    pv = pv_;
}

arma::uvec SimulationIndices::link_remote_controls(const NumericalCircuit& nc) {
    p_regulated.set_size(p.n_elem);
    p_regulated.fill(kNoRegulatedBus);
    held_locally.reset();
    if (p.is_empty() && pqv.is_empty()) return {};
    const arma::uword nbus = nc.bus_data.nbus;
    // Position in p of each bus (-1: not a P bus) and PQV membership.
    std::vector<arma::sword> p_pos(nbus, -1);
    std::vector<char> is_pqv(nbus, 0);
    std::vector<char> named(nbus, 0);  // regulated by some device from another bus
    std::vector<char> local(nbus, 0);  // a PQV bus whose own devices hold its voltage too
    for (arma::uword k = 0; k < p.n_elem; ++k)
        if (p[k] < nbus) p_pos[p[k]] = static_cast<arma::sword>(k);
    for (const arma::uword b : pqv)
        if (b < nbus) is_pqv[b] = 1;
    for_each_voltage_control(nc, [&](int, arma::uword, arma::sword b, arma::sword r) {
        if (b < 0 || static_cast<arma::uword>(b) >= nbus) return;
        if (r < 0 || r == b) {
            if (is_pqv[static_cast<arma::uword>(b)]) local[static_cast<arma::uword>(b)] = 1;
            return;
        }
        if (static_cast<arma::uword>(r) >= nbus) return;
        named[static_cast<arma::uword>(r)] = 1;
        const arma::sword pos = p_pos[static_cast<arma::uword>(b)];
        if (pos < 0 || !is_pqv[static_cast<arma::uword>(r)]) return;
        arma::uword& slot = p_regulated[static_cast<arma::uword>(pos)];
        if (slot == kNoRegulatedBus) slot = static_cast<arma::uword>(r);
    });

    // A PQV bus that no P bus regulates (its regulating device sits at a bus
    // held by another, local control) has one equation more than unknowns:
    // when every P bus has a known regulated bus, it becomes PV if its own
    // devices hold it, else PQ (its module free). Bus types given without
    // devices stay as given. The PQV buses left that their own devices hold
    // too are held_locally.
    std::vector<char> held(nbus, 0);
    for (const arma::uword r : p_regulated) {
        if (r == kNoRegulatedBus) return {};
        held[r] = 1;
    }
    std::vector<arma::uword> kept, to_pq, to_pv, both;
    for (const arma::uword b : pqv) {
        if (b >= nbus || held[b] || !(named[b] || local[b])) {
            kept.push_back(b);
            if (b < nbus && held[b] && local[b]) both.push_back(b);
        } else {
            (local[b] ? to_pv : to_pq).push_back(b);
        }
    }
    held_locally = arma::uvec(both);
    if (to_pq.empty() && to_pv.empty()) return {};
    auto merged = [](const arma::uvec& into, const std::vector<arma::uword>& more) {
        std::vector<arma::uword> out(into.begin(), into.end());
        out.insert(out.end(), more.begin(), more.end());
        std::sort(out.begin(), out.end());
        return arma::uvec(out);
    };
    if (!to_pq.empty()) pq = merged(pq, to_pq);
    if (!to_pv.empty()) pv = merged(pv, to_pv);
    pqv = arma::uvec(kept);
    return arma::uvec(to_pq);
}

std::vector<arma::uword> SimulationIndices::shared_regulated_buses() const {
    if (!remote_controls_linked() || (p.n_elem < 2 && held_locally.is_empty())) return {};
    // A bus held by its own devices too counts once more: it is shared as well.
    std::vector<arma::uword> r(held_locally.begin(), held_locally.end());
    r.reserve(r.size() + p_regulated.n_elem);
    for (const arma::uword b : p_regulated)
        if (b != kNoRegulatedBus) r.push_back(b);
    std::sort(r.begin(), r.end());
    std::vector<arma::uword> shared;
    for (size_t i = 1; i < r.size(); ++i)
        if (r[i] == r[i - 1] && (shared.empty() || shared.back() != r[i])) shared.push_back(r[i]);
    return shared;
}

SimulationIndices NumericalCircuit::get_simulation_indices(const std::optional<arma::vec>& P) const {
    if (P) return SimulationIndices(*P, bus_data.bus_types);
    return SimulationIndices(arma::vec(arma::real(get_power_injections())), bus_data.bus_types);
}

}  // namespace mivo
