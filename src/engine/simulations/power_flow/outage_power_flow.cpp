/*
 * Decides whether a changed circuit can reuse the work done for its base circuit, and solves it
 * either way. OutageBase holds the graph of the base's in-service branches and marks the bridges
 * once, so that a connectivity question costs little. OutagePowerFlow builds its cache on the
 * first solve that may need it, takes the outaged branches out for one solve and puts them back
 * afterwards. A circuit that fails one of the tests goes to the general multi-island solver.
 */
#include "engine/simulations/power_flow/outage_power_flow.h"

#include <algorithm>
#include <deque>
#include <limits>

#include "engine/numerical_circuit/islands.h"
#include "engine/simulations/power_flow/formulations/pf_basic_formulation.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "engine/simulations/power_flow/pf_controls.h"
#include "engine/simulations/power_flow/pf_island_cache.h"
#include "engine/simulations/power_flow/single_island_pf.h"
#include "utils/cancellation.h"
#include "utils/logger.h"

namespace mivo {

namespace {

// Marks a search root, which was reached through no branch; no branch index equals it.
constexpr arma::uword kNone = std::numeric_limits<arma::uword>::max();

bool all_buses_active(const NumericalCircuit& nc, arma::uword nbus) {
    const arma::Col<int>& active = nc.bus_data.active;
    if (nc.bus_data.nbus != nbus || active.n_elem < nbus) return false;
    for (arma::uword i = 0; i < nbus; ++i)
        if (active[i] == 0) return false;
    return true;
}

}  // namespace

// The graph is built only when the sole island returned is the base object itself, compared by
// address. Otherwise it stays empty, and solve stops at in_place() before asking about
// connectivity.
OutageBase::OutageBase(const NumericalCircuit& base, const PowerFlowOptions& options)
    : base_(base), options_(options) {
    Logger logger;
    std::deque<NumericalCircuit> copies;
    const std::vector<const NumericalCircuit*> islands =
        islands_to_solve(base, logger, options.ignore_single_node_islands, false, copies, true);
    in_place_ = islands.size() == 1 && islands.front() == &base;
    if (!in_place_) return;

    const PassiveBranchData& br = base.passive_branch_data;
    const arma::uword n = base.bus_data.nbus;
    const arma::uword nbr = br.nelm;
    // Branches that are out of service, have an end outside the bus range or start and end at one
    // bus join nothing, so they get no edge and are never bridges.
    auto joins = [&](arma::uword k) {
        const arma::sword f = br.F[k], t = br.T[k];
        return br.active[k] != 0 && f >= 0 && t >= 0 && f != t && static_cast<arma::uword>(f) < n &&
               static_cast<arma::uword>(t) < n;
    };
    // Counts go one slot ahead so that the running sum gives the row starts. Branches 0-1 and 1-2
    // on three buses count as 0, 1, 2, 1 and sum to 0, 1, 3, 4, so bus 1 owns entries 1 and 2.
    adj_ptr_.assign(n + 1, 0);
    for (arma::uword k = 0; k < nbr; ++k) {
        if (!joins(k)) continue;
        ++adj_ptr_[static_cast<arma::uword>(br.F[k]) + 1];
        ++adj_ptr_[static_cast<arma::uword>(br.T[k]) + 1];
    }
    for (arma::uword i = 0; i < n; ++i) adj_ptr_[i + 1] += adj_ptr_[i];
    adj_.resize(adj_ptr_[n]);
    // The next free slot of each row; adj_ptr_ itself must stay unchanged.
    std::vector<arma::uword> next(adj_ptr_.begin(), adj_ptr_.end() - 1);
    for (arma::uword k = 0; k < nbr; ++k) {
        if (!joins(k)) continue;
        const auto f = static_cast<arma::uword>(br.F[k]), t = static_cast<arma::uword>(br.T[k]);
        adj_[next[f]++] = {t, k};
        adj_[next[t]++] = {f, k};
    }

    // Bridges: a depth-first search keeping each bus's discovery time and
    // the earliest time reachable from its subtree without the edge it was
    // reached by (parallel branches are distinct edges, hence no bridges).
    bridge_.assign(nbr, 0);
    // A disc of 0 means not visited, which is why time is raised before its first use. The
    // explicit stack keeps long radial grids from exhausting the call stack.
    std::vector<arma::uword> disc(n, 0), low(n, 0), via(n, kNone), pos(n, 0), stack;
    arma::uword time = 0;
    for (arma::uword root = 0; root < n; ++root) {
        if (disc[root]) continue;
        disc[root] = low[root] = ++time;
        pos[root] = adj_ptr_[root];
        stack.push_back(root);
        while (!stack.empty()) {
            const arma::uword v = stack.back();
            if (pos[v] < adj_ptr_[v + 1]) {
                const auto [w, e] = adj_[pos[v]++];
                if (e == via[v]) continue;
                if (!disc[w]) {
                    via[w] = e;
                    disc[w] = low[w] = ++time;
                    pos[w] = adj_ptr_[w];
                    stack.push_back(w);
                } else {
                    low[v] = std::min(low[v], disc[w]);
                }
                continue;
            }
            // The row of v is used up, so low[v] is final and can be passed to its parent.
            stack.pop_back();
            if (stack.empty()) continue;
            const arma::uword u = stack.back();
            low[u] = std::min(low[u], low[v]);
            // Nothing below v reaches u or earlier except through this branch. On the path 0-1-2
            // the times are 1, 2, 3 and low[2] = 3 > 2, a bridge; an extra branch 0-2 lowers
            // low[2] to 1 and no bridge is left.
            if (low[v] > disc[u]) bridge_[via[v]] = 1;
        }
    }
}

// One outage is looked up in the bridge table. Several need a search, because branches that are
// harmless alone can split the grid together, such as two sides of a triangle meeting at one bus.
// Indices beyond the table are ignored.
bool OutageBase::connected_without(const std::vector<arma::uword>& branches) const {
    if (branches.empty()) return true;
    if (branches.size() == 1) return branches[0] >= bridge_.size() || !bridge_[branches[0]];
    const arma::uword n = adj_ptr_.empty() ? 0 : adj_ptr_.size() - 1;
    if (n == 0) return true;
    std::vector<char> out(bridge_.size(), 0);
    for (const arma::uword k : branches)
        if (k < out.size()) out[k] = 1;
    std::vector<char> seen(n, 0);
    std::vector<arma::uword> queue{0};
    seen[0] = 1;
    for (size_t q = 0; q < queue.size(); ++q) {
        const arma::uword v = queue[q];
        for (arma::uword p = adj_ptr_[v]; p < adj_ptr_[v + 1]; ++p) {
            const auto [w, e] = adj_[p];
            if (out[e] || seen[w]) continue;
            seen[w] = 1;
            queue.push_back(w);
        }
    }
    // Each bus enters the queue once, so its length is the number of buses reached from bus 0.
    return queue.size() == n;
}

OutagePowerFlow::OutagePowerFlow(const OutageBase& base, const arma::cx_vec& V_base) : base_(base), V_base_(V_base) {}

// Defined here because the header only declares PfIslandCache, and unique_ptr needs the complete
// type to delete it.
OutagePowerFlow::~OutagePowerFlow() = default;

// Builds the cache once; later calls return at once.
bool OutagePowerFlow::prepare() {
    if (cache_) return true;
    const NumericalCircuit& nc = base_.circuit();
    // Every factorisation keeps the pivot order of the base Jacobian at the
    // base voltages (the same reference on every worker, whatever it solved
    // before), unless its pivots degrade: row scaling, which only serves the
    // choice of pivots, is left out.
    SparseLuOptions lu = SparseLuOptions::power_flow();
    lu.scale_rows = false;
    cache_ = std::make_unique<PfIslandCache>(nc, true, lu);
    // Each step of the base factorisation of a large grid takes a while.
    check_stop();
    if (V_base_.n_elem == nc.bus_data.nbus && is_valid_voltage(V_base_)) {
        const arma::cx_vec S = nc.get_power_injections_pu();
        // The limits come back as Qmax first, while the formulation below takes Qmin first.
        const auto [Qmax, Qmin] = bus_reactive_power_limits(nc, S);
        // This formulation is never iterated; it only supplies the unknowns' index sets and the
        // Jacobian to pin.
        PfBasicFormulation f(V_base_, S, nc.get_current_injections_pu(), nc.get_admittance_injections_pu(), Qmin,
                             Qmax, nc, *cache_, base_.options());
        if (f.size() > 0) cache_->pin(f.idx_dVa, f.idx_dVm, f.idx_dQ, f.jacobian());
    }
    check_stop();
    return true;
}

NumericPowerFlowResults OutagePowerFlow::solve(const NumericalCircuit& nc, const arma::cx_vec& V_guess,
                                               bool device_powers) {
    const PowerFlowOptions& o = base_.options();
    // The order of the tests matters: prepare creates the cache, and matches_but_outages must fill
    // outages_ before connected_without reads it.
    quick_ = base_.in_place() && prepare() && cache_->matches_but_outages(nc, outages_) &&
             all_buses_active(nc, base_.circuit().bus_data.nbus) &&
             is_whole_circuit_island(nc, o.ignore_single_node_islands, true) && base_.connected_without(outages_);
    if (!quick_) return multi_island_pf_nc(nc, o, V_guess);
    cache_->take_out(outages_);
    // The destructor restores the base admittances even when the solve throws, so the next circuit
    // starts from an unpatched cache.
    struct PutBack {
        PfIslandCache& cache;
        ~PutBack() { cache.put_back(); }
    } put_back{*cache_};
    return in_place_island_pf_nc(nc, o, V_guess, *cache_, device_powers);
}

}  // namespace mivo
