#include "engine/simulations/curtailment/curtailment_linear_computer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/curtailment/curtailment_messages.h"
#include "engine/simulations/curtailment/generator_tables.h"
#include "engine/simulations/curtailment/single_snapshot_curtailment.h"
#include "utils/cancellation.h"
#include "utils/hash_map.h"
#include "utils/parallel.h"
#include "utils/progress_bar.h"

namespace mivo {

namespace msg = curtailment_messages;

namespace {

using Signature = CurtailmentLinearComputer::Signature;

// Appends the length of a column and its values.
template <typename Column>
void append(std::vector<double>& out, const Column& column) {
    out.push_back(static_cast<double>(column.size()));
    for (const auto& v : column) {
        if constexpr (std::is_enum_v<std::decay_t<decltype(v)>>)
            out.push_back(static_cast<double>(static_cast<int64_t>(v)));
        else
            out.push_back(static_cast<double>(v));
    }
}

// Everything the linear analysis reads of the circuit apart from its
// injections: the branch ends, impedances, taps and states, the converters,
// the buses' states, the slack buses and (for islands with DC buses) the
// buses whose voltage is held; and the idtags that place the outages of the
// contingencies. Which buses are PV or PQ is left out: a generator switched
// on or off changes it, and not the factors.
Signature network_signature(const NumericalCircuit& nc) {
    Signature s;
    std::vector<double>& v = s.numbers;
    v.push_back(nc.Sbase);
    const BusData& bus = nc.bus_data;
    append(v, bus.active);
    append(v, bus.is_dc);
    v.push_back(static_cast<double>(bus.nbus));
    for (uint64_t i = 0; i < bus.nbus; ++i) {
        const bool slack = bus.bus_types.at(i) == BusMode::Slack;
        const bool held = bus.is_dc[i] != 0 ? bool(bus.is_vm_controlled.at(i))
                                            : bus.is_vm_controlled.at(i) && bus.is_va_controlled.at(i);
        v.push_back((slack ? 2.0 : 0.0) + (held ? 1.0 : 0.0));
    }
    const PassiveBranchData& br = nc.passive_branch_data;
    for (const arma::ivec* column : {&br.F, &br.T, &br.dc}) append(v, *column);
    append(v, br.active);
    for (const arma::vec* column : {&br.R, &br.X, &nc.active_branch_data.tap_module, &nc.active_branch_data.tap_angle})
        append(v, *column);
    const HvdcData& hvdc = nc.hvdc_data;
    for (const arma::ivec* column : {&hvdc.F, &hvdc.T}) append(v, *column);
    append(v, hvdc.active);
    append(v, hvdc.control_mode);
    append(v, hvdc.angle_droop);
    const VscData& vsc = nc.vsc_data;
    for (const arma::ivec* column : {&vsc.F, &vsc.T}) append(v, *column);
    append(v, vsc.active);
    append(v, vsc.control1);
    append(v, vsc.control1_val);
    for (const std::vector<std::string>* idtags : {&br.idtag, &hvdc.idtag, &vsc.idtag}) {
        s.texts.insert(s.texts.end(), idtags->begin(), idtags->end());
        s.texts.emplace_back();  // separator
    }
    return s;
}

// The slack bus of every island as the linear analysis picks it (an island
// without a slack bus takes its PV bus of largest injection), per island;
// `automatic` tells whether any island had to pick one.
std::vector<double> island_slacks(const NumericalCircuit& nc, bool* automatic = nullptr) {
    Logger discarded;
    std::vector<double> out;
    for (const NumericalCircuit& island : nc.split_into_islands(discarded, true, false)) {
        const std::vector<BusMode>& types = island.bus_data.bus_types;
        if (automatic && std::find(types.begin(), types.end(), BusMode::Slack) == types.end()) *automatic = true;
        for (const arma::uword k : island.get_simulation_indices().vd)
            out.push_back(static_cast<double>(island.bus_data.original_idx[k]));
        out.push_back(-1.0);  // separator
    }
    return out;
}

// Whether the contingency factors place c at the bus of the injection it
// names (the other contingencies name branches and converters).
bool names_an_injection(const Contingency& c) {
    if (c.prop != ContingencyOperationTypes::Active) return true;
    switch (c.tpe) {
        case DeviceType::BatteryDevice:
        case DeviceType::LoadDevice:
        case DeviceType::GeneratorDevice:
        case DeviceType::StaticGeneratorDevice: return true;
        default: return false;
    }
}

// The active contingency groups, in order, every contingency filed under a
// group, and the bus of each injection they name: what the contingency
// factors were built from.
Signature contingency_signature(const MultiCircuit& grid) {
    Signature s;
    for (const auto& g : active_contingency_groups(grid)) s.texts.push_back(g->idtag);
    s.texts.emplace_back();  // separator
    std::vector<std::string_view> injections;
    for (const auto& c : grid.contingencies) {
        if (!c || !c->group) continue;
        s.texts.push_back(c->group->idtag);
        s.texts.push_back(c->device_idtag);
        s.numbers.push_back(static_cast<double>(static_cast<int64_t>(c->tpe)));
        s.numbers.push_back(static_cast<double>(static_cast<int64_t>(c->prop)));
        s.numbers.push_back(c->value);
        if (names_an_injection(*c)) injections.push_back(c->device_idtag);
    }
    if (injections.empty()) return s;
    // As the contingency factors find it: the first device of that idtag, in
    // the order of the injection lists, that is at one of the grid's buses.
    HashMap<std::string_view, double> bus_of;
    for (const std::string_view idtag : injections) bus_of.try_emplace(idtag, -1.0);
    HashMap<const Bus*, uint64_t> bus_position;
    for (uint64_t k = 0; k < grid.buses.size(); ++k)
        if (grid.buses[k]) bus_position.try_emplace(grid.buses[k].get(), k);
    auto place = [&](const auto& list) {
        for (const auto& d : list) {
            if (!d || !d->bus) continue;
            const auto named = bus_of.find(d->idtag);
            if (named == bus_of.end() || named->second >= 0.0) continue;
            const auto at = bus_position.find(d->bus.get());
            if (at != bus_position.end()) named.value() = static_cast<double>(at->second);
        }
    };
    place(grid.generators);
    place(grid.batteries);
    place(grid.loads);
    place(grid.external_grids);
    place(grid.static_generators);
    place(grid.shunts);
    place(grid.controllable_shunts);
    place(grid.current_injections);
    for (const std::string_view idtag : injections) s.numbers.push_back(bus_of.at(idtag));
    return s;
}

}  // namespace

bool CurtailmentLinearComputer::Signature::operator==(const Signature& other) const {
    // Bit for bit: a NaN equals itself, and one compilation of an unchanged
    // grid gives the same bits as the other.
    return numbers.size() == other.numbers.size() && texts == other.texts &&
           (numbers.empty() ||
            std::memcmp(numbers.data(), other.numbers.data(), numbers.size() * sizeof(double)) == 0);
}

CurtailmentLinearComputer::CurtailmentLinearComputer(
    const MultiCircuit& grid, double ptdf_threshold, uint64_t max_iter, bool distributed_slack, bool bag_buses,
    double bag_pct, std::vector<std::string> non_curtailed_techs, std::vector<std::string> renewable_techs,
    std::vector<std::string> solar_thermal_techs, std::vector<std::string> last_resort_techs,
    std::vector<std::string> assisting_techs, int32_t verbose, bool limit_subir, bool base_first, std::string rank_by,
    bool balance_dispatch, std::string within_band, bool revert_blocked, bool use_srap, double security_margin,
    const std::optional<Logger>& logger, int32_t srap_top_n, std::optional<double> line_contingency_factor)
    : grid_(grid),
      options_(make_entry_curtailment_options(
          ptdf_threshold, max_iter, bag_buses, bag_pct, std::move(non_curtailed_techs), std::move(renewable_techs),
          std::move(solar_thermal_techs), std::move(last_resort_techs), std::move(assisting_techs), verbose,
          limit_subir, base_first, std::move(rank_by), balance_dispatch, std::move(within_band), revert_blocked,
          use_srap, security_margin, srap_top_n, line_contingency_factor)),
      topology_(grid.build_topology()),
      logger_(logger) {
    if (distributed_slack) throw std::invalid_argument(msg::kComputerDistributedSlack);
    Logger build_logger = logger ? *logger : Logger();
    const NumericalCircuit circuit = compile_basic(grid, build_logger, 0);
    island_slacks(circuit, &automatic_slack_);
    factor_signature_ = factor_signature(circuit);
    contingency_signature_ = contingency_signature(grid);
    linear_analysis_.emplace(circuit, false, true, false);
    multi_contingencies_.emplace(grid, active_contingency_groups(grid));
    multi_contingencies_->compute(*linear_analysis_, 0.001, 0.001, false);
}

CurtailmentResults CurtailmentLinearComputer::solve_at(uint64_t t, const std::optional<arma::vec>& subir) const {
    return solve(t, subir, true);
}

CurtailmentResults CurtailmentLinearComputer::solve(uint64_t t, const std::optional<arma::vec>& subir,
                                                    bool check_inputs) const {
    check_curtailment_time_index(grid_, t);
    Logger private_logger = logger_ ? *logger_ : Logger();
    NumericalCircuit circuit = compile_basic(grid_, private_logger, t);
    if (check_inputs) check_factor_inputs(circuit, t);
    return solve_curtailment_snapshot(grid_, circuit, options_, t, subir, logger_, &*linear_analysis_,
                                      &*multi_contingencies_, &topology_);
}

CurtailmentLinearComputer::Signature CurtailmentLinearComputer::factor_signature(const NumericalCircuit& nc) const {
    Signature s = network_signature(nc);
    // Only where an island picks its own slack bus does that depend on the
    // injections; the islands themselves follow from the network.
    if (automatic_slack_) {
        const std::vector<double> slacks = island_slacks(nc);
        s.numbers.insert(s.numbers.end(), slacks.begin(), slacks.end());
    }
    return s;
}

void CurtailmentLinearComputer::check_factor_inputs(const NumericalCircuit& circuit, uint64_t t) const {
    // A grid changed after construction would be read with factors of
    // another grid (or of another shape): refused.
    if (!(contingency_signature(grid_) == contingency_signature_)) throw std::runtime_error(msg::kComputerGridChanged);
    if (factor_signature(circuit) == factor_signature_) return;
    // The network of t may differ from that of time index 0, whose factors
    // serve every t: only then is time index 0 compiled again, to tell that
    // from a changed grid.
    if (t != 0) {
        Logger discarded;
        if (factor_signature(compile_basic(grid_, discarded, 0)) == factor_signature_) return;
    }
    throw std::runtime_error(msg::kComputerGridChanged);
}

CurtailmentTimeSeriesResults timeseries_curtailment(
    const MultiCircuit& grid, double ptdf_threshold, uint64_t max_iter, bool distributed_slack, bool bag_buses,
    double bag_pct, std::vector<std::string> non_curtailed_techs, std::vector<std::string> renewable_techs,
    std::vector<std::string> solar_thermal_techs, std::vector<std::string> last_resort_techs,
    std::vector<std::string> assisting_techs, int32_t verbose, bool limit_subir, bool base_first, std::string rank_by,
    bool balance_dispatch, std::string within_band, bool revert_blocked, bool use_srap, double security_margin,
    int32_t n_threads, const std::optional<std::vector<uint64_t>>& time_indices,
    const std::optional<arma::vec>& subir, const std::optional<Logger>& logger, int32_t srap_top_n,
    std::optional<double> line_contingency_factor) {
    const std::deque<std::string> grid_codes = generator_codes(grid);
    std::vector<std::string> codes(grid_codes.begin(), grid_codes.end());
    CurtailmentTimeSeriesResults results(grid.time_array, std::move(codes));
    const uint64_t nt = grid.time_array.n_elem;

    std::vector<uint64_t> indices;
    if (time_indices) {
        indices = *time_indices;
    } else {
        for (uint64_t t = 0; t < nt; ++t) indices.push_back(t);
    }
    if (indices.empty()) return results;

    if (distributed_slack) throw std::invalid_argument(msg::kTimeSeriesDistributedSlack);
    // Every index is checked before any work: two workers must never write one row.
    std::vector<char> seen(nt, 0);
    for (const uint64_t t : indices) check_curtailment_time_index(grid, t);
    for (const uint64_t t : indices) {
        if (seen[t]) throw std::invalid_argument("time index " + std::to_string(t) + " is selected more than once");
        seen[t] = 1;
    }

    uint64_t threads = n_threads >= 1 ? static_cast<uint64_t>(n_threads) : hardware_threads();
    threads = std::min<uint64_t>(threads, indices.size());

    const CurtailmentLinearComputer computer(grid, ptdf_threshold, max_iter, false, bag_buses, bag_pct,
                                             std::move(non_curtailed_techs), std::move(renewable_techs),
                                             std::move(solar_thermal_techs), std::move(last_resort_techs),
                                             std::move(assisting_techs), verbose, limit_subir, base_first,
                                             std::move(rank_by), balance_dispatch, std::move(within_band),
                                             revert_blocked, use_srap, security_margin, logger, srap_top_n,
                                             line_contingency_factor);
    ProgressBar bar(indices.size(), "", false);

    // The grid stays as the computer found it for the whole call: the inputs
    // of its factors need no check.
    const auto worker = [&](uint64_t t) {
        check_stop();
        const CurtailmentResults snapshot = computer.solve(t, subir, false);
        if (t < nt) results.set_row(t, snapshot);
        bar.tick();
    };

    if (threads <= 1 || indices.size() == 1) {
        for (const uint64_t t : indices) worker(t);
    } else {
        const std::deque<Batch> batches = split_into_batches(indices, static_cast<unsigned>(threads));
        ParallelFor<uint64_t>(
            0, batches.size(),
            [&](uint64_t b) {
                for (const uint64_t t : batches[b].indices) worker(t);
            },
            hardware_threads());
    }
    return results;
}

}  // namespace mivo
