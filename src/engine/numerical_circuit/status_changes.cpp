/*
 * Switches devices of a circuit in or out of service or scales their power by a percentage, and
 * can take those changes back. Each change names a device by idtag; find_branch turns it into a
 * row and a kind, and the kind selects the block to read or write. Applying pushes the overwritten
 * value on a stack in status_memory, and reverting pops it, so the saved values depend on row
 * numbers staying valid. The lookup is therefore tied to the block sizes: it is rebuilt when they
 * change, and the saved values are then dropped. The file also expands result columns through the
 * bus reduction map.
 */
#include "engine/numerical_circuit/status_changes.h"

#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "engine/devices/contingency.h"
#include "engine/devices/remedial_action.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/numerical_circuit/numerical_circuit.h"

namespace mivo {

namespace {

using cx = std::complex<double>;
using Key = StatusChangeMemory::Key;
// The field part of a key keeps the flag and the scaled value of one row on separate stacks, so
// undoing one leaves the other alone.
constexpr int kActiveField = 0;
constexpr int kValueField = 1;

// Block order of the idtag map: an idtag of an earlier block hides the same
// idtag of a later one.
constexpr std::array<int, 8> kIndexOrder = {device_kind::kBranch,  device_kind::kGenerator, device_kind::kHvdc,
                                            device_kind::kBattery, device_kind::kShunt,     device_kind::kLoad,
                                            device_kind::kVsc,     device_kind::kBus};

const std::vector<std::string>& idtags_of(const NumericalCircuit& nc, int kind) {
    switch (kind) {
        case device_kind::kBus: return nc.bus_data.idtag;
        case device_kind::kBranch: return nc.passive_branch_data.idtag;
        case device_kind::kHvdc: return nc.hvdc_data.idtag;
        case device_kind::kGenerator: return nc.generator_data.idtag;
        case device_kind::kBattery: return nc.battery_data.idtag;
        case device_kind::kLoad: return nc.load_data.idtag;
        case device_kind::kShunt: return nc.shunt_data.idtag;
        case device_kind::kVsc: return nc.vsc_data.idtag;
        default: throw std::runtime_error(matrix_checks::kUnhandledStructType);
    }
}

// A template so that the checks can read the flags of a const circuit while apply_changes gets a
// writable reference from the same switch.
template <typename Circuit>
auto& active_of(Circuit& nc, int kind) {
    switch (kind) {
        case device_kind::kBus: return nc.bus_data.active;
        case device_kind::kBranch: return nc.passive_branch_data.active;
        case device_kind::kHvdc: return nc.hvdc_data.active;
        case device_kind::kGenerator: return nc.generator_data.active;
        case device_kind::kBattery: return nc.battery_data.active;
        case device_kind::kLoad: return nc.load_data.active;
        case device_kind::kShunt: return nc.shunt_data.active;
        case device_kind::kVsc: return nc.vsc_data.active;
        default: throw std::runtime_error(matrix_checks::kUnhandledStructType);
    }
}

// Entries follow the kind codes 0 to 7, not kIndexOrder. The sizes reveal added or removed rows
// but not idtags rewritten in place, which find_branch detects by comparing the idtag itself.
std::array<uint64_t, 8> shape_of(const NumericalCircuit& nc) {
    std::array<uint64_t, 8> shape{};
    for (int kind = 0; kind < 8; ++kind) shape[static_cast<size_t>(kind)] = idtags_of(nc, kind).size();
    return shape;
}

// One resolved change: the device row and kind, and what to do with it.
struct Step {
    int64_t row;
    int kind;
    ContingencyOperationTypes prop;
    // For Active, a value above 0 means in service. For PowerPercentage it is the percentage of
    // the present value to keep: 40 turns 50 into 20.
    double value;
};

// The quantity a percentage change scales, per kind; false for the kinds
// that have none (bus, branch, converter).
bool scaled_column_length(const NumericalCircuit& nc, int kind, arma::uword& n) {
    switch (kind) {
        case device_kind::kHvdc: n = nc.hvdc_data.Pset.n_elem; return true;
        case device_kind::kGenerator: n = nc.generator_data.p.n_elem; return true;
        case device_kind::kBattery: n = nc.battery_data.p.n_elem; return true;
        case device_kind::kLoad: n = nc.load_data.S.n_elem; return true;
        case device_kind::kShunt: n = nc.shunt_data.Y.n_elem; return true;
        default: return false;
    }
}

// The default case reads the shunt block, so a caller must first have scaled_column_length return
// true; a bus, branch or converter would otherwise be read as a shunt.
cx read_scaled(const NumericalCircuit& nc, int kind, arma::uword k) {
    switch (kind) {
        case device_kind::kHvdc: return cx(nc.hvdc_data.Pset[k], 0.0);
        case device_kind::kGenerator: return cx(nc.generator_data.p[k], 0.0);
        case device_kind::kBattery: return cx(nc.battery_data.p[k], 0.0);
        case device_kind::kLoad: return nc.load_data.S[k];
        default: return nc.shunt_data.Y[k];
    }
}

// Takes the same kinds as read_scaled. For the real-valued columns only the real part of v is
// stored; loads and shunts keep both parts.
void write_scaled(NumericalCircuit& nc, int kind, arma::uword k, cx v) {
    switch (kind) {
        case device_kind::kHvdc: nc.hvdc_data.Pset[k] = v.real(); break;
        case device_kind::kGenerator: nc.generator_data.p[k] = v.real(); break;
        case device_kind::kBattery: nc.battery_data.p[k] = v.real(); break;
        case device_kind::kLoad: nc.load_data.set_power(k, v.real(), v.imag()); break;
        default: nc.shunt_data.Y[k] = v; break;
    }
}

// The bus that records a device's change in the result (-1: none).
int64_t device_bus(const NumericalCircuit& nc, int kind, arma::uword k) {
    switch (kind) {
        case device_kind::kGenerator: return nc.generator_data.bus_idx[k];
        case device_kind::kBattery: return nc.battery_data.bus_idx[k];
        case device_kind::kLoad: return nc.load_data.bus_idx[k];
        case device_kind::kShunt: return nc.shunt_data.bus_idx[k];
        default: return -1;
    }
}

// Checks every row and bus position a step will use.
void check_step(const NumericalCircuit& nc, const Step& s, arma::uword nbus) {
    // Tested before the cast, since a negative row would wrap to a huge unsigned number.
    if (s.row < 0) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
    const auto k = static_cast<arma::uword>(s.row);
    if (s.prop == ContingencyOperationTypes::Active) {
        matrix_checks::index_below(k, active_of(nc, s.kind).n_elem);
        return;
    }
    // Other properties need no checks because apply ignores them as well.
    if (s.prop != ContingencyOperationTypes::PowerPercentage) return;
    arma::uword n = 0;
    if (!scaled_column_length(nc, s.kind, n)) return;
    matrix_checks::index_below(k, n);
    if (s.kind == device_kind::kHvdc) {
        matrix_checks::index_below(k, nc.hvdc_data.F.n_elem);
        matrix_checks::index_below(k, nc.hvdc_data.T.n_elem);
        matrix_checks::signed_index_below(nc.hvdc_data.F[k], nbus);
        matrix_checks::signed_index_below(nc.hvdc_data.T[k], nbus);
        return;
    }
    const arma::uword n_bus_idx = s.kind == device_kind::kGenerator ? nc.generator_data.bus_idx.n_elem
                                  : s.kind == device_kind::kBattery ? nc.battery_data.bus_idx.n_elem
                                  : s.kind == device_kind::kLoad    ? nc.load_data.bus_idx.n_elem
                                                                    : nc.shunt_data.bus_idx.n_elem;
    // The bus column is checked separately from the value column, because device_bus reads it at k
    // on the next line.
    matrix_checks::index_below(k, n_bus_idx);
    matrix_checks::signed_index_below(device_bus(nc, s.kind, k), nbus);
}

// Serves contingencies and remedial actions alike, using only their device_idtag, prop and value.
// Null items, bad rows and bad bus positions throw before the first write, so a rejected list
// leaves the flags and powers as they were. The result holds, per bus, the new minus the old real
// part of the scaled quantities.
template <typename Item>
arma::vec apply_changes(NumericalCircuit& nc, const std::deque<std::shared_ptr<Item>>& items, bool revert,
                        const char* empty_item_error) {
    for (const auto& item : items)
        if (!item) throw std::invalid_argument(empty_item_error);

    // Resolve and check every change before anything is written.
    const arma::uword nbus = nc.bus_data.nbus;
    std::vector<Step> steps;
    steps.reserve(items.size());
    for (const auto& item : items) {
        const auto [row, kind] = nc.find_branch(item->device_idtag);
        if (kind < 0 || kind > device_kind::kNotFound) throw std::runtime_error(matrix_checks::kUnhandledStructType);
        // An idtag that no block holds is skipped silently, and the rest of the list still
        // applies.
        if (kind == device_kind::kNotFound) continue;
        steps.push_back(Step{row, kind, item->prop, item->value});
        check_step(nc, steps.back(), nbus);
    }

    // Switching a device in or out of service adds nothing here; only percentage changes do.
    arma::vec d(nbus, arma::fill::zeros);
    auto& saved = nc.status_memory.saved;
    // Takes back the newest value saved under key; false when there is none.
    auto restore = [&](const Key& key, cx& out) {
        auto it = saved.find(key);
        if (it == saved.end()) return false;
        out = it->second.back();
        it->second.pop_back();
        // Dropping an emptied stack means that a key found in saved has at least one value, which
        // back() above relies on.
        if (it->second.empty()) saved.erase(it);
        return true;
    };
    // Keys restored by this call: a device named twice in a reverted list is
    // restored once, through its newest saved value.
    std::set<Key> restored;

    auto apply = [&](const Step& s) {
        const auto k = static_cast<arma::uword>(s.row);
        if (s.prop == ContingencyOperationTypes::Active) {
            arma::Col<int>& active = active_of(nc, s.kind);
            const Key key{s.kind, k, kActiveField};
            // When applying, a value of 1 gives 1 and 0 gives 0; when reverting, the result is
            // flipped. The flipped target is only a fallback for a flag without a saved value.
            const int target = (s.value > 0.0) != revert ? 1 : 0;
            if (!revert) {
                // Saved even when the flag does not change. A device already out of service that
                // is switched off again then returns to 0 on revert, not to 1.
                saved[key].push_back(cx(active[k], 0.0));
                active[k] = target;
                return;
            }
            cx before;
            if (restore(key, before)) {
                active[k] = static_cast<int>(before.real());
                restored.insert(key);
            } else if (!restored.count(key)) {
                active[k] = target;
            }
            return;
        }
        if (s.prop != ContingencyOperationTypes::PowerPercentage) return;
        arma::uword n = 0;
        if (!scaled_column_length(nc, s.kind, n)) return;
        const Key key{s.kind, k, kValueField};
        const double f = s.value / 100.0;
        const cx old_value = read_scaled(nc, s.kind, k);
        cx new_value;
        if (!revert) {
            // A power of 80 scaled to 50 percent twice saves 80, then 40, and ends at 20.
            // Reverting takes back 40 first, then 80.
            saved[key].push_back(old_value);
            new_value = old_value * f;
        } else if (restore(key, new_value)) {
            restored.insert(key);
        } else if (restored.count(key)) {
            return;
        } else if (f != 0.0) {
            // Without a saved value the scaling is inverted by arithmetic: 40 at 50 percent goes
            // back to 80.
            new_value = old_value / f;
        } else {
            return;  // a change to zero cannot be undone without its saved value
        }
        write_scaled(nc, s.kind, k, new_value);
        if (s.kind == device_kind::kHvdc) {
            // A link takes from one end what it gives to the other: raising Pset from 100 to 150
            // records -50 at F and +50 at T. On revert the difference, and so both signs, turn
            // round.
            const double delta = new_value.real() - old_value.real();
            if (nc.hvdc_data.F[k] >= 0) d[static_cast<arma::uword>(nc.hvdc_data.F[k])] -= delta;
            if (nc.hvdc_data.T[k] >= 0) d[static_cast<arma::uword>(nc.hvdc_data.T[k])] += delta;
        } else {
            const int64_t bus = device_bus(nc, s.kind, k);
            if (bus >= 0) d[static_cast<arma::uword>(bus)] += new_value.real() - old_value.real();
        }
    };

    // Reverting unwinds in the opposite order of applying.
    if (revert)
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) apply(*it);
    else
        for (const Step& s : steps) apply(s);
    return d;
}

}  // namespace

void NumericalCircuit::build_branch_index() {
    branch_index.clear();
    for (const int kind : kIndexOrder) {
        const std::vector<std::string>& tags = idtags_of(*this, kind);
        // emplace leaves an existing key alone, so the earlier block wins, and within a block the
        // lower row.
        for (size_t r = 0; r < tags.size(); ++r) branch_index.emplace(tags[r], std::make_pair(static_cast<int64_t>(r), kind));
    }
    const std::array<uint64_t, 8> shape = shape_of(*this);
    // Saved values name rows; after a change of shape they may name others.
    if (status_memory.index_built && shape != status_memory.index_shape) status_memory.saved.clear();
    // Stored only after the comparison above, which needs the shape of the previous build. A
    // rebuild with an equal shape keeps the saved values.
    status_memory.index_shape = shape;
    status_memory.index_built = true;
}

// Callers must test the kind, not the row: a failed lookup returns row 0, which is also a valid
// row. The call may rebuild the index, and so may clear the saved values.
std::pair<int64_t, int> NumericalCircuit::find_branch(const std::string& idtag) {
    const std::array<uint64_t, 8> shape = shape_of(*this);
    uint64_t rows = 0;
    for (const uint64_t n : shape) rows += n;
    // An empty map counts as outdated only when some block has rows; a circuit without devices
    // would otherwise rebuild it on each call.
    if (!status_memory.index_built || shape != status_memory.index_shape || (branch_index.empty() && rows > 0))
        build_branch_index();
    // A hit counts only if its row still carries the idtag. Otherwise the map is rebuilt and
    // searched once more, and the fixed limit keeps this from looping.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto it = branch_index.find(idtag);
        if (it == branch_index.end()) return {0, device_kind::kNotFound};
        const auto [row, kind] = it->second;
        if (kind >= 0 && kind < device_kind::kNotFound) {
            const std::vector<std::string>& tags = idtags_of(*this, kind);
            if (row >= 0 && static_cast<uint64_t>(row) < tags.size() && tags[static_cast<size_t>(row)] == idtag)
                return it->second;
        }
        // The map no longer matches the blocks (their idtags were rewritten).
        build_branch_index();
    }
    return {0, device_kind::kNotFound};
}

arma::vec NumericalCircuit::set_contingencies_status(const std::deque<std::shared_ptr<Contingency>>& contingencies,
                                                     bool revert) {
    return apply_changes(*this, contingencies, revert, kEmptyContingency);
}

// Follows the same path as the contingencies and shares their saved values, but discards the
// change per bus.
void NumericalCircuit::set_remedial_actions_status(const std::deque<std::shared_ptr<RemedialAction>>& actions,
                                                   bool revert) {
    apply_changes(*this, actions, revert, kEmptyRemedialAction);
}

// Column j of the result copies the column of M that bus_reduction_map[j] names, so a column can
// appear more than once: a map of [0, 0, 1] turns two columns into three, the first two equal. The
// map is checked in full before the result is allocated.
arma::cx_mat NumericalCircuit::results_matrix(const arma::cx_mat& M) const {
    for (const arma::uword j : bus_reduction_map) matrix_checks::index_below(j, M.n_cols);
    arma::cx_mat R(M.n_rows, bus_reduction_map.n_elem);
    for (arma::uword j = 0; j < bus_reduction_map.n_elem; ++j) R.col(j) = M.col(bus_reduction_map[j]);
    return R;
}

// Replaces both parts of the load's power together; write_scaled passes both parts here so that
// scaling acts on P and Q alike.
void LoadData::set_power(uint64_t r, double P, double Q) {
    matrix_checks::index_below(r, S.n_elem);
    S[r] = std::complex<double>(P, Q);
}

}  // namespace mivo
