#pragma once
// Transformer with any number of windings: a star-point bus, the windings and
// in step with them the list of their terminal buses. It names, creates and
// links its windings and derives their impedances from their nameplate data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/field_table.h"
#include "engine/devices/winding.h"

// Constructor arguments and fields (engine/devices/field_table.h). buses
// holds the terminal bus of each winding (entries may be empty), in step
// with windings; Pfe is in kW, I0 in percent; x and y are also the position
// of a created star bus. active, Pfe and I0 are written through setters that
// update the windings.
// clang-format off
#define MIVO_TRANSFORMER_NW_FIELDS(F) \
    F(VAL, uint64_t, nt, nt, 1, "", RO, "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::string, code, "", "") \
    F(ARG, std::string, name, "TransformerNW", "") \
    F(VAL, std::shared_ptr<Bus>, bus0, bus0, nullptr, "", PUB_SET, "") \
    F(ARG, int32_t, winding_count, 3, "") \
    F(ARG, const std::vector<std::shared_ptr<Bus>>&, buses, std::vector<std::shared_ptr<Bus>>{}, "") \
    F(FIELD, std::vector<std::shared_ptr<Bus>>, buses, (), RO, "") \
    F(FIELD, std::vector<std::shared_ptr<Winding>>, windings, (), RO, "") \
    F(VAL, bool, active, active, true, "", PUB_SET, "") \
    F(VAL, double, Pfe, Pfe, 0.0, "", PUB_SET, "") \
    F(VAL, double, I0, I0, 0.0, "", PUB_SET, "") \
    F(VAL, double, x, x, 0.0, "", PUB, "") \
    F(VAL, double, y, y, 0.0, "", PUB, "")
// clang-format on

namespace mivo {

class TransformerNW : public PhysicalDevice {
public:
    // Creates the star bus (name + "_bus") when bus0 is empty; marks the star
    // bus internal with Vnom 1.0; then adds max(winding_count, buses.size())
    // windings (buses.size(), or 3 without buses, when winding_count is 0).
    // A negative winding_count throws std::invalid_argument.
    TransformerNW(MIVO_CONSTRUCTOR_DECLARATION(MIVO_TRANSFORMER_NW_FIELDS));
    TransformerNW(const TransformerNW&) = default;
    TransformerNW& operator=(const TransformerNW&) = default;
    ~TransformerNW() override = default;

    MIVO_FIELD_MEMBERS(MIVO_TRANSFORMER_NW_FIELDS)

    size_t get_winding_count() const { return windings.size(); }
    // Appends default windings, or cuts both lists to their first entries.
    // Growing past kMaxWindingCount throws std::invalid_argument, unchanged.
    void set_winding_count(size_t count);

    // Takes the bus (or a new star bus when empty), marks it internal with
    // Vnom 1.0 and makes it the to-bus of every winding.
    void set_bus0(const std::shared_ptr<Bus>& bus);
    // Stores the flag and fills every winding's active profile with it.
    void set_active(bool value);
    // Store, then recalculate_windings_from_definition(100).
    void set_Pfe(double value);
    void set_I0(double value);

    // Appends a winding (a new one when none is given) connected from bus to
    // the star point, and returns it.
    std::shared_ptr<Winding> add_winding(const std::shared_ptr<Bus>& bus = nullptr,
                                         const std::shared_ptr<Winding>& winding = nullptr,
                                         const std::string& w_idtag = "", double nominal_voltage = -1.0,
                                         double nominal_power = 0.0);
    // Removes and returns the winding and the bus entry at index;
    // std::out_of_range "Index out of range for transformer windings."
    std::shared_ptr<Winding> delete_winding(size_t index);

    // Range-checked entries (std::out_of_range).
    const std::shared_ptr<Bus>& get_bus(size_t index) const { return buses.at(index); }
    const std::shared_ptr<Winding>& get_winding(size_t index) const { return windings.at(index); }

    // Replaces the terminal bus at index and relinks its winding.
    void set_bus(size_t index, const std::shared_ptr<Bus>& bus);
    // Replaces the winding at index (bus: the winding's own from-bus when
    // empty). An empty winding throws std::invalid_argument.
    void set_winding(size_t index, const std::shared_ptr<Winding>& winding,
                     const std::shared_ptr<Bus>& bus = nullptr);

    // False without buses, else true when no bus entry is empty.
    bool all_connected() const;

    // Winding impedances from their nameplate data; the magnetising branch
    // (Pfe, I0) goes on the first winding only.
    void recalculate_windings_from_definition(double Sbase = 100.0);
    void fill_from_design_values(double Pfe, double I0, double Sbase = 100.0);

    // Connects a winding as entry index: from bus to the star point, naming
    // it when it is called "Winding", setting its rated voltages, activity
    // and rating. An empty winding throws std::invalid_argument.
    void link_winding(const std::shared_ptr<Winding>& winding, const std::shared_ptr<Bus>& bus, size_t index);

private:
    std::shared_ptr<Bus> make_star_bus() const;
    // First rate value of every winding, read before anything changes (a
    // dense empty rate profile throws std::out_of_range).
    std::vector<double> first_rates() const;
};

}  // namespace mivo
