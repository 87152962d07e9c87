#pragma once
// Transformer with any number of windings: a star-point bus, the windings and
// in step with them the list of their terminal buses. It names, creates and
// links its windings and derives their impedances from their nameplate data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/winding.h"

namespace mivo {

class TransformerNW : public PhysicalDevice {
public:
    // Creates the star bus (name + "_bus") when bus0 is empty; marks the star
    // bus internal with Vnom 1.0; then adds max(winding_count, buses.size())
    // windings (buses.size(), or 3 without buses, when winding_count is 0).
    // A negative winding_count throws std::invalid_argument.
    TransformerNW(uint64_t nt = 1, const std::string& idtag = "", std::string code = "",
                  std::string name = "TransformerNW", std::shared_ptr<Bus> bus0 = nullptr, int32_t winding_count = 3,
                  const std::vector<std::shared_ptr<Bus>>& buses = {}, bool active = true, double Pfe = 0.0,
                  double I0 = 0.0, double x = 0.0, double y = 0.0);
    TransformerNW(const TransformerNW&) = default;
    TransformerNW& operator=(const TransformerNW&) = default;
    ~TransformerNW() override = default;

    uint64_t nt;
    std::shared_ptr<Bus> bus0;                       // star point
    std::vector<std::shared_ptr<Bus>> buses;         // terminal bus of each winding (may be empty)
    std::vector<std::shared_ptr<Winding>> windings;  // same order as buses
    bool active;
    double Pfe;  // kW
    double I0;   // percent
    double x, y;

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
