/*
 * Implements the operations of the grid container: adding and deleting devices, time stamps,
 * counts, labels and position maps. Most per-list operations come from expanding MIVO_ASSET_LISTS,
 * whose mode column picks a macro by token pasting; those of the N-winding transformers are
 * written out because they also change the bus and winding lists. The add operations run their
 * checks before they touch a list or grid_nt, so a refused device leaves the grid as it was. Code
 * that fills the lists directly skips those checks and can call mark_devices_in_grid and
 * check_device_profile_lengths afterwards.
 */
#include "engine/assets/assets.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/assets/all_devices.h"
#include "engine/assets/label_rows.h"
#include "utils/console.h"

namespace mivo {

namespace {

constexpr const char* kTimeIndexError = "Time index out of range.";
constexpr const char* kTimeStepsMustMatch = "The number of time steps must match the circuit.";

// Runs first in each add operation, because the later checks dereference the pointer.
void refuse_empty(const void* device, const char* label) {
    if (!device) throw std::invalid_argument(std::string("Cannot add an empty device to ") + label + ".");
}

// The time-step check of the add operations.
template <typename T>
void check_nt(const T& device, uint64_t nt) {
    // cmp_equal compares by value even if one side is signed. With a plain == a signed count of -1
    // would convert to 18446744073709551615 before the comparison.
    if (!std::cmp_equal(device.nt, nt)) throw std::out_of_range(kTimeStepsMustMatch);
}

// A device entering a grid of nt steps: its time-step count, then the
// length of each of its profiles.
template <typename T>
void check_entering(const T& device, uint64_t nt) {
    check_nt(device, nt);
    check_profile_lengths(device, nt);
}

// Removes every entry that holds the object, keeping the order of the others.
template <typename T>
void remove_by_identity(Assets::List<T>& list, const T* object) {
    // An object that is not in the list is no error: the function returns without touching an
    // entry. Otherwise compaction starts at the first match, so removing a from [a, b, a, c]
    // leaves [b, c].
    auto it = std::find_if(list.begin(), list.end(), [object](const auto& e) { return e.get() == object; });
    if (it == list.end()) return;
    list.erase(std::remove_if(it, list.end(), [object](const auto& e) { return e.get() == object; }), list.end());
}

// f(list) for every list of devices with time steps: those whose add
// operation checks them, and the fluid lists.
template <typename A, typename F>
void for_each_time_stepped_list(A& assets, F&& f) {
// PLAIN lists expand to nothing, so their element types need neither nt nor grid_nt.
#define MIVO_STEPPED_LIST_PLAIN_(list)
#define MIVO_STEPPED_LIST_TIMED_(list) f(assets.list);
#define MIVO_STEPPED_LIST_NW_(list) f(assets.list);
#define MIVO_STEPPED_LIST_FLUID_(list) f(assets.list);
// The mode is pasted onto the macro name, so the Bus entry, being TIMED, becomes f(assets.buses).
// A new mode needs its own macro here, among the MIVO_OPS_ macros and in the class declaration.
#define MIVO_STEPPED_LIST_(Class, list, kind, label, mode) MIVO_STEPPED_LIST_##mode##_(list)
    // Each list has its own element type, so f must be a generic callable. A is deduced, which
    // lets const and non-const containers share this function.
    MIVO_ASSET_LISTS(MIVO_STEPPED_LIST_)
#undef MIVO_STEPPED_LIST_
#undef MIVO_STEPPED_LIST_FLUID_
#undef MIVO_STEPPED_LIST_NW_
#undef MIVO_STEPPED_LIST_TIMED_
#undef MIVO_STEPPED_LIST_PLAIN_
}

template <typename T>
void remove_at(Assets::List<T>& list, uint64_t index, const char* label) {
    // The index must be below the size: with three entries 2 removes the last and 3 throws.
    // Erasing at end() would be undefined behaviour.
    if (index >= list.size()) throw std::out_of_range(std::string("Index out of range for ") + label + ".");
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

template <typename L>
PositionMap position_map(const L& list) {
    PositionMap map;
    uint64_t position = 0;
    for (const auto& d : list) {
        // emplace leaves an existing key alone, which is what makes the first entry of a repeated
        // idtag win.
        if (d) map.emplace(d->idtag, position);
        // Empty entries still advance the position, so [a, null, b] maps a to 0 and b to 2,
        // matching the list indices.
        ++position;
    }
    return map;
}

// The number is the current size plus one: with three buses the next is "Bus4". It follows the
// size, so a number can come back after a deletion.
std::string ordinal_name(const char* prefix, size_t length) { return prefix + std::to_string(length + 1); }

}  // namespace

Assets::Assets(uint64_t nt_) : nt(nt_), time_array(nt_, arma::fill::zeros) {
    // The default axis is hourly, in seconds: three steps give 0, 3600 and 7200.
    for (uint64_t i = 0; i < nt_; ++i) time_array[i] = static_cast<double>(i) * 3600.0;
}

// ----------------------------------------------------------------- per-list operations

#define MIVO_ADD_PLAIN_(Class, list, kind, label)                  \
    void Assets::add_##kind(const std::shared_ptr<Class>& val) {   \
        refuse_empty(val.get(), label);                            \
        list.push_back(val);                                       \
    }
// grid_nt is set only after both checks pass, so a refused device is not marked as belonging to
// this grid. Duplicates are not looked for: adding a device twice gives two entries.
#define MIVO_ADD_TIMED_(Class, list, kind, label)                  \
    void Assets::add_##kind(const std::shared_ptr<Class>& val) {   \
        refuse_empty(val.get(), label);                            \
        check_entering(*val, nt);                                  \
        val->grid_nt = nt;                                         \
        list.push_back(val);                                       \
    }
// The two deletions differ: by object, every entry holding it goes and a missing one is ignored;
// by index, exactly one entry goes and a bad index throws.
#define MIVO_DELETE_(Class, list, kind, label)                                                \
    void Assets::delete_##kind(const std::shared_ptr<Class>& val) { remove_by_identity(list, val.get()); } \
    void Assets::delete_##kind##_at(uint64_t index) { remove_at(list, index, label); }

#define MIVO_OPS_PLAIN_(Class, list, kind, label) MIVO_ADD_PLAIN_(Class, list, kind, label) MIVO_DELETE_(Class, list, kind, label)
#define MIVO_OPS_TIMED_(Class, list, kind, label) MIVO_ADD_TIMED_(Class, list, kind, label) MIVO_DELETE_(Class, list, kind, label)
// Empty on purpose, since pasting the mode needs a macro for each one: the NW operations are
// written out below, and the fluid lists have none.
#define MIVO_OPS_NW_(Class, list, kind, label)
#define MIVO_OPS_FLUID_(Class, list, kind, label)
#define MIVO_OPS_(Class, list, kind, label, mode) MIVO_OPS_##mode##_(Class, list, kind, label)
// The Load entry, for example, defines add_load, delete_load and delete_load_at. The kind is only
// ever pasted into a longer name, which is why switch can be one although it is a keyword.
MIVO_ASSET_LISTS(MIVO_OPS_)
#undef MIVO_OPS_
#undef MIVO_OPS_FLUID_
#undef MIVO_OPS_NW_
#undef MIVO_OPS_TIMED_
#undef MIVO_OPS_PLAIN_
#undef MIVO_DELETE_
#undef MIVO_ADD_TIMED_
#undef MIVO_ADD_PLAIN_

void Assets::add_transformer_nw(const std::shared_ptr<TransformerNW>& val, bool add_middle_bus) {
    // Everything is checked before any list changes.
    refuse_empty(val.get(), "transformer NWs");
    check_entering(*val, nt);
    // Pass false when the star bus is already in buses, because the append below does not look for
    // duplicates.
    if (add_middle_bus) {
        refuse_empty(val->bus0.get(), "buses");
        check_entering(*val->bus0, nt);
    }
    // Windings without a from bus are skipped here and in the append loop below. The two
    // conditions must stay equal, or an unchecked winding could enter the list.
    for (const auto& w : val->windings)
        if (w && w->bus_from) check_entering(*w, nt);

    val->grid_nt = nt;
    transformers_nw.push_back(val);
    if (add_middle_bus) {
        val->bus0->grid_nt = nt;
        buses.push_back(val->bus0);
    }
    for (const auto& w : val->windings)
        if (w && w->bus_from) {
            w->grid_nt = nt;
            windings.push_back(w);
        }
}

void Assets::delete_transformer_nw(const std::shared_ptr<TransformerNW>& val) {
    const std::shared_ptr<TransformerNW> transformer = val;  // val may be an entry of transformers_nw
    if (!transformer) {
        // An empty argument removes the empty entries, as the generated deletions do. The cast is
        // needed because a bare nullptr gives the template no pointer type to deduce from.
        remove_by_identity(transformers_nw, static_cast<const TransformerNW*>(nullptr));
        return;
    }
    // The windings leave the grid list first, while the transformer still holds them; once the
    // loop below has emptied transformer->windings there would be nothing left to look up.
    for (const auto& w : transformer->windings) remove_by_identity(windings, w.get());
    remove_by_identity(buses, transformer->bus0.get());
    while (!transformer->windings.empty()) transformer->delete_winding(transformer->windings.size() - 1);
    remove_by_identity(transformers_nw, transformer.get());
}

void Assets::delete_transformer_nw_at(uint64_t index) {
    if (index >= transformers_nw.size()) throw std::out_of_range("Index out of range for transformer NWs.");
    const std::shared_ptr<TransformerNW> transformer = transformers_nw[index];
    // Deletion goes by object, so if the same transformer is listed twice, both entries go, unlike
    // the generated _at deletions.
    delete_transformer_nw(transformer);
}

// ----------------------------------------------------------------- profile lengths

void Assets::mark_devices_in_grid() {
    // grid_nt receives a copy of nt, so devices must be marked again if nt changes later. Nothing
    // is checked here.
    for_each_time_stepped_list(*this, [this](const auto& list) {
        for (const auto& d : list)
            if (d) d->grid_nt = nt;
    });
}

void Assets::check_device_profile_lengths() const {
    // Only the profile lengths are compared, not the device's own nt, which check_entering tests
    // as well.
    for_each_time_stepped_list(*this, [this](const auto& list) {
        for (const auto& d : list)
            if (d) check_profile_lengths(*d, nt);
    });
}

// ----------------------------------------------------------------- time axis

void Assets::set_time_at(uint64_t index, double value) {
    // The bound is the length of time_array, not nt: both are public members and can be changed
    // separately.
    if (index >= time_array.n_elem) throw std::out_of_range(kTimeIndexError);
    time_array[index] = value;
}

std::vector<uint64_t> Assets::all_time_indices() const {
    std::vector<uint64_t> out(nt);
    for (uint64_t i = 0; i < nt; ++i) out[i] = i;
    return out;
}

std::shared_ptr<Area> Assets::get_area_at(uint64_t index) const {
    if (index >= areas.size()) throw std::out_of_range("Index out of range for areas.");
    return areas[index];
}

std::shared_ptr<Substation> Assets::get_substation_at(uint64_t index) const {
    if (index >= substations.size()) throw std::out_of_range("Index out of range for substations.");
    return substations[index];
}

// ----------------------------------------------------------------- statistics and counts

std::string Assets::stats_body() const {
    std::string out = "\ttime steps: " + std::to_string(nt) + "\n";
    // Every non-empty list but the wires and the fluid lists.
    auto line = [&out](std::string_view list, std::string_view mode, size_t n) {
        // The names compared here are the text of the MIVO_ASSET_LISTS entries, so renaming wires
        // or transformers_nw there requires the same change in this lambda.
        if (n == 0 || mode == "FLUID" || list == "wires") return;
        out += '\t';
        out += list == "transformers_nw" ? "transformer_nws" : list;
        out += ": " + std::to_string(n) + "\n";
    };
#define MIVO_STATS_(Class, list, kind, label, mode) line(#list, #mode, list.size());
    MIVO_ASSET_LISTS(MIVO_STATS_)
#undef MIVO_STATS_
    return out;
}

void Assets::print() const { write_stdout("Grid stats: \n" + stats_body()); }

uint64_t Assets::count_branches() const {
    // An N-winding transformer counts through its windings, which add_transformer_nw appends to
    // windings; adding transformers_nw to the sum would count it again.
    return lines.size() + dc_lines.size() + transformers.size() + windings.size() + series_reactances.size() +
           switches.size() + upfcs.size();
}

uint64_t Assets::count_load_injections() const {
    return loads.size() + static_generators.size() + external_grids.size() + current_injections.size();
}

uint64_t Assets::count_shunts() const { return shunts.size() + controllable_shunts.size(); }

// ----------------------------------------------------------------- default devices

std::shared_ptr<Bus> Assets::create_bus() {
    // The name is built before the append, so the first bus is "Bus1". grid_nt is not set in the
    // create functions; mark_devices_in_grid does that for whole lists.
    auto bus = std::make_shared<Bus>(static_cast<int64_t>(nt), ordinal_name("Bus", buses.size()), "", "");
    buses.push_back(bus);
    return buses.back();
}

std::shared_ptr<BusBar> Assets::create_bus_bar() {
    bus_bars.push_back(std::make_shared<BusBar>(ordinal_name("BusBar", bus_bars.size()), "", ""));
    return bus_bars.back();
}

std::shared_ptr<Winding> Assets::create_winding() {
    // Unlike the other default devices, a winding gets a fixed name without a number.
    windings.push_back(std::make_shared<Winding>(nt, nullptr, nullptr, "Winding"));
    return windings.back();
}

std::shared_ptr<Battery> Assets::create_battery() {
    batteries.push_back(std::make_shared<Battery>(nt, nullptr, ordinal_name("Battery", batteries.size()), "", ""));
    return batteries.back();
}

std::shared_ptr<ControllableShunt> Assets::create_controllable_shunt() {
    controllable_shunts.push_back(std::make_shared<ControllableShunt>(
        nt, nullptr, ordinal_name("ControllableShunt", controllable_shunts.size()), "", "", nullptr));
    return controllable_shunts.back();
}

std::shared_ptr<ContingencyGroup> Assets::create_contingency_group() {
    // Contingency groups are in a PLAIN list, so no step count is passed.
    contingency_groups.push_back(
        std::make_shared<ContingencyGroup>(ordinal_name("ContingencyGroup", contingency_groups.size()), "", ""));
    return contingency_groups.back();
}

std::shared_ptr<InvestmentGroup> Assets::create_investment_group() {
    investment_groups.push_back(
        std::make_shared<InvestmentGroup>(ordinal_name("InvestmentGroup", investment_groups.size()), "", ""));
    return investment_groups.back();
}

std::shared_ptr<DcLine> Assets::create_dc_line() {
    dc_lines.push_back(std::make_shared<DcLine>(nt, ordinal_name("DcLine", dc_lines.size())));
    return dc_lines.back();
}

// ----------------------------------------------------------------- labels and positions

std::vector<std::string> Assets::branch_labels() const {
    std::vector<std::string> out;
    // count_branches sums the same seven lists, so the vector does not reallocate while it is
    // filled. A list added below belongs in that sum too.
    out.reserve(count_branches());
    auto add = [&out](const auto& list) {
        // An empty entry yields an empty label instead of being skipped, so later labels keep
        // their row.
        for (const auto& d : list) out.push_back(d ? d->idtag : std::string());
    };
    add(lines);
    add(dc_lines);
    add(transformers);
    add(windings);
    add(upfcs);
    add(series_reactances);
    add(switches);
    return out;
}

std::vector<std::string> Assets::shunt_labels() const {
    std::vector<std::string> out = collect_device_labels(shunts);
    const auto more = collect_device_labels(controllable_shunts);
    // With two shunts and three controllable shunts, the first controllable one is at index 2.
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

std::vector<BusDeviceLabelRow> Assets::shunt_label_rows() const {
    std::vector<BusDeviceLabelRow> out = bus_device_label_rows(shunts);
    auto more = bus_device_label_rows(controllable_shunts);
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    return out;
}

std::vector<BranchLabelRow> Assets::branch_label_rows() const {
    std::vector<BranchLabelRow> rows;
    // This order must stay that of branch_labels, or the rows and the labels of a result table
    // would no longer match.
    append_branch_label_rows(rows, lines);
    append_branch_label_rows(rows, dc_lines);
    append_branch_label_rows(rows, transformers);
    append_branch_label_rows(rows, windings);
    append_branch_label_rows(rows, upfcs);
    append_branch_label_rows(rows, series_reactances);
    append_branch_label_rows(rows, switches);
    return rows;
}

// The map is built anew on each call and is a snapshot: adding or deleting a bus afterwards does
// not update it.
PositionMap Assets::get_bus_index_map() const { return position_map(buses); }

PositionMap Assets::get_hvdc_index_map() const { return position_map(hvdc_lines); }

}  // namespace mivo
