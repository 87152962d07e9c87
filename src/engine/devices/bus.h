/*
 * Describes network nodes and substation bars as tables of fields, from which the classes below
 * take their constructor parameters, initialisers and members. One table row therefore feeds
 * several expansions, and editing it changes the constructor and the class together. Row order
 * matters: it sets the order of the constructor arguments, so moving a row that carries one breaks
 * callers that pass arguments by position. A bus keeps its state per time step in profiles and its
 * links to areas, zones and the like in shared pointers, while a bar holds no profiles at all.
 */
#pragma once
// Electrical nodes of the grid and the physical bars of substations.

#include <complex>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"
#include "utils/profile.h"

// Constructor arguments and fields (engine/devices/field_table.h). A
// negative nt is refused (std::invalid_argument) by the first profile;
// nothing else is checked. Profiles: the getters hand out the bus's own
// object, the setters replace it by a copy of the given one (its length
// included). Links: an empty pointer clears the link.
// clang-format off
#define MIVO_BUS_FIELDS(F) \
    F(VAL, int64_t, nt, nt, 1, "Number of time steps", CPP, "") \
    F(FIELD, Profile<bool>, active, (device_errors::checked_time_steps(nt_), active_default_, true), VIEW, "Active state.") \
    F(CPP_FILL, active, set_active_val) \
    F(ARG, std::string, name, "Bus", "Name of the bus") \
    F(ARG, const std::string&, idtag, "", "ID tag for the bus") \
    F(ARG, std::string, code, "", "Code for the bus") \
    F(VAL, double, Vnom, Vnom, 10.0, "Nominal voltage (kV)", RW, "Nominal voltage (kV).") \
    F(VAL, double, vmin, vmin, 0.9, "Minimum voltage (p.u.)", RW, "Minimum voltage (p.u.).") \
    F(VAL, double, vmax, vmax, 1.1, "Maximum voltage (p.u.)", RW, "Maximum voltage (p.u.).") \
    F(FIELD, double, Vm_cost, (1.0), CPP, "") \
    F(VAL, double, angle_min, angle_min, -6.28, "Minimum angle (rad)", RW, "Minimum angle (rad).") \
    F(VAL, double, angle_max, angle_max, 6.28, "Maximum angle (rad)", RW, "Maximum angle (rad).") \
    F(FIELD, double, angle_cost, (0.0), RW, "Cost of angle deviation.") \
    F(FIELD, double, Qmin_sum, (0.0), RW, "Sum of minimum reactive power.") \
    F(FIELD, double, Qmax_sum, (0.0), RW, "Sum of maximum reactive power.") \
    F(VAL, double, r_fault, r_fault, 0.0, "Fault resistance", RW, "Fault resistance.") \
    F(VAL, double, x_fault, x_fault, 0.0, "Fault reactance", RW, "Fault reactance.") \
    F(VAL, double, xpos, x, 0.0, "X position", RW, "X position.") \
    F(VAL, double, ypos, y, 0.0, "Y position", RW, "Y position.") \
    F(VAL, double, height, h, 0.0, "Height of the bus", RW, "Height of the bus.") \
    F(VAL, double, width, w, 0.0, "Width of the bus", RW, "Width of the bus.") \
    F(ARG, bool, active_default, true, "Default active state") \
    F(PROF, bool, is_slack, is_slack, false, "Whether the bus is slack", VIEW, "Slack-bus profile.") \
    F(FILL, is_slack, set_is_slack_val, "set all the is_slack profile values") \
    F(VAL, bool, is_dc, is_dc, false, "Whether the bus is DC", RW, "Whether the bus is DC.") \
    F(VAL, bool, is_internal, is_internal, false, "Whether the bus is internal", RW, "Whether the bus is internal.") \
    F(VAL, std::shared_ptr<Area>, area, area, nullptr, "Associated area", RW, "Associated area.") \
    F(VAL, std::shared_ptr<Zone>, zone, zone, nullptr, "Associated zone", RW, "Associated zone.") \
    F(VAL, std::shared_ptr<Substation>, substation, substation, nullptr, "Associated substation", RW, "Associated substation.") \
    F(VAL, std::shared_ptr<VoltageLevel>, voltage_level, voltage_level, nullptr, "Associated voltage level", RW, "Associated voltage level.") \
    F(VAL, std::shared_ptr<Country>, country, country, nullptr, "Associated country", RW, "Associated country.") \
    F(VAL, double, longitude, longitude, 0.0, "Longitude", RW, "Longitude of the bus.") \
    F(VAL, double, latitude, latitude, 0.0, "Latitude", RW, "Latitude of the bus.") \
    F(PROF, double, Vm0, Vm0, 1.0, "Initial voltage magnitude (p.u.)", VIEW, "Initial voltage magnitude profile (p.u.).") \
    F(FILL, Vm0, set_vm0_val, "set all the Vm0 profile values") \
    F(PROF, double, Va0, Va0, 0.0, "Initial voltage angle (rad)", VIEW, "Initial voltage angle profile (rad).\n\nA slack bus keeps it as its angle at every start of the power flow, flat starts included: the angle reference of the results (an ExternalGrid in VD mode gives its bus its own Va instead).") \
    F(FILL, Va0, set_va0_val, "set all the Va0 profile values") \
    F(FIELD, BusMode, type, (BusMode::PQ), RW, "Bus type.")

// The bus is carried with the bar (and shared by its copies); nothing reads it.
#define MIVO_BUS_BAR_FIELDS(F) \
    F(ARG_PY, std::string, name, , "BusBar", "Name of the bus bar") \
    F(ARG_PY, const std::string&, idtag, , "", "ID tag for the bus bar") \
    F(ARG_PY, std::string, code, , "", "Code for the bus bar") \
    F(FIELD, std::shared_ptr<VoltageLevel>, voltage_level, (), RW, "Voltage level of the bus bar.") \
    F(FIELD, std::shared_ptr<Bus>, bus, (), RW, "Bus of the bus bar.")
// clang-format on

namespace mivo {

// Some fields have no constructor argument and start at fixed values: Vm_cost at 1.0, angle_cost
// and both reactive sums at 0.0, and type at BusMode::PQ. Passing is_slack = true fills the slack
// profile but leaves type at PQ, so code that needs another type has to set it after construction.
class Bus : public PhysicalDevice {
public:
    // The active profile comes from two arguments that stand far apart, nt and active_default.
    // With nt = 24 and active_default = false it covers 24 steps, all false; with nt = -1,
    // checked_time_steps throws before that profile is built.
    Bus(MIVO_CONSTRUCTOR_DECLARATION(MIVO_BUS_FIELDS));
    // A copied bus points to the same area, zone, substation, voltage level and country objects as
    // its source, because the links are shared pointers. Declaring the copies and the destructor
    // also suppresses the implicit moves, so std::move on a Bus still copies it.
    Bus(const Bus&) = default;
    Bus& operator=(const Bus&) = default;
    ~Bus() override = default;

    // Both expansions read the same table, so a new row reaches the members and the profile
    // lengths without an edit here.
    MIVO_FIELD_MEMBERS(MIVO_BUS_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(PhysicalDevice, MIVO_BUS_FIELDS)

    // 1 + 0j, or the stored guess Vm0[t]·e^(j·Va0[t]) when asked for (the
    // profiles' get rules apply to t_idx).
    std::complex<double> get_voltage_guess(bool use_stored_guess = false, int64_t t_idx = 0) const;
};

// The constructor takes just a name, an idtag and a code. Both links, voltage_level and bus, start
// empty and have to be assigned afterwards, so test them before dereferencing. There is no
// time-step count and no profile row, which is why this class has no profile-length override.
class BusBar : public PhysicalDevice {
public:
    BusBar(MIVO_CONSTRUCTOR_DECLARATION(MIVO_BUS_BAR_FIELDS));
    BusBar(const BusBar&) = default;
    BusBar& operator=(const BusBar&) = default;
    ~BusBar() override = default;

    MIVO_FIELD_MEMBERS(MIVO_BUS_BAR_FIELDS)
};

}  // namespace mivo
