#pragma once
// The grid container: the number of time steps, their time stamps and one
// ordered list of shared device pointers per device kind.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/assets/asset_lists.h"
#include "engine/devices/device_fwd.h"
#include "utils/csv_writer.h"

namespace mivo {

// Position map from idtag to list position (the first entry of an idtag wins).
using PositionMap = std::map<std::string, uint64_t>;

class Assets {
public:
    template <typename T>
    using List = std::deque<std::shared_ptr<T>>;

    explicit Assets(uint64_t nt = 1);
    Assets(const Assets& other) = default;  // shares every device with other
    Assets& operator=(const Assets& other) = default;
    virtual ~Assets() = default;

    // Grid statistics on standard output.
    virtual void print() const;

    uint64_t nt;
    arma::vec time_array;  // seconds

#define MIVO_ASSETS_FIELD_(Class, list, kind, label, mode) List<Class> list;
    MIVO_ASSET_LISTS(MIVO_ASSETS_FIELD_)
#undef MIVO_ASSETS_FIELD_

    // Per list: get_<list>, set_<list> (not the fluid lists), add_<kind>,
    // delete_<kind> (every entry holding the object) and delete_<kind>_at.
#define MIVO_ASSETS_OPS_PLAIN_(Class, list, kind)                     \
    const List<Class>& get_##list() const { return list; }          \
    void set_##list(const List<Class>& value) { list = value; }     \
    void add_##kind(const std::shared_ptr<Class>& val);             \
    void delete_##kind(const std::shared_ptr<Class>& val);          \
    void delete_##kind##_at(uint64_t index);
#define MIVO_ASSETS_OPS_TIMED_(Class, list, kind) MIVO_ASSETS_OPS_PLAIN_(Class, list, kind)
#define MIVO_ASSETS_OPS_NW_(Class, list, kind)                                  \
    const List<Class>& get_##list() const { return list; }                    \
    void set_##list(const List<Class>& value) { list = value; }               \
    void add_##kind(const std::shared_ptr<Class>& val, bool add_middle_bus = true); \
    void delete_##kind(const std::shared_ptr<Class>& val);                    \
    void delete_##kind##_at(uint64_t index);
#define MIVO_ASSETS_OPS_FLUID_(Class, list, kind) \
    const List<Class>& get_##list() const { return list; }
#define MIVO_ASSETS_OPS_(Class, list, kind, label, mode) MIVO_ASSETS_OPS_##mode##_(Class, list, kind)
    MIVO_ASSET_LISTS(MIVO_ASSETS_OPS_)
#undef MIVO_ASSETS_OPS_
#undef MIVO_ASSETS_OPS_FLUID_
#undef MIVO_ASSETS_OPS_NW_
#undef MIVO_ASSETS_OPS_TIMED_
#undef MIVO_ASSETS_OPS_PLAIN_

    // Marks every device of the lists whose add checks the time steps, and
    // of the fluid lists, as a device of this grid (for the readers that fill
    // the lists directly): profiles assigned to it later must have nt steps.
    void mark_devices_in_grid();
    // Throws std::invalid_argument, naming the device, its kind and the
    // property, for the first device of those lists with a profile whose
    // length is not nt.
    void check_device_profile_lengths() const;

    // Time axis.
    const arma::vec& get_time_array() const { return time_array; }
    void set_time_at(uint64_t index, double value);
    std::vector<uint64_t> all_time_indices() const;

    // Positional look-ups used to number areas and substations.
    std::shared_ptr<Area> get_area_at(uint64_t index) const;
    std::shared_ptr<Substation> get_substation_at(uint64_t index) const;

    // Sizes of the device groups of the numerical circuit and result tables.
    uint64_t count_branches() const;         // lines, DC lines, transformers, windings, series reactances, switches, UPFCs
    uint64_t count_load_injections() const;  // loads, static generators, external grids, current injections
    uint64_t count_shunts() const;           // shunts, controllable shunts

    // Default devices of the model reader: created, appended and returned.
    std::shared_ptr<Bus> create_bus();
    std::shared_ptr<BusBar> create_bus_bar();
    std::shared_ptr<Winding> create_winding();
    std::shared_ptr<Battery> create_battery();
    std::shared_ptr<ControllableShunt> create_controllable_shunt();
    std::shared_ptr<ContingencyGroup> create_contingency_group();
    std::shared_ptr<InvestmentGroup> create_investment_group();
    std::shared_ptr<DcLine> create_dc_line();

    // Labels of the result tables, in branch order: lines, DC lines,
    // transformers, windings, UPFCs, series reactances, switches.
    std::vector<std::string> branch_labels() const;
    std::vector<std::string> shunt_labels() const;  // shunts, then controllable shunts
    std::vector<BusDeviceLabelRow> shunt_label_rows() const;
    std::vector<BranchLabelRow> branch_label_rows() const;  // in branch_labels order

    // idtag -> position in buses / hvdc_lines.
    PositionMap get_bus_index_map() const;
    PositionMap get_hvdc_index_map() const;

protected:
    // The statistics lines after the header (shared with MultiCircuit).
    std::string stats_body() const;
};

}  // namespace mivo
