// The grid-model binder, and the binders of the subsystems that are not
// bound yet: they stay empty, in their place in the order, until their own
// binding units replace them.

#include "bindings/registration.h"

namespace mivo::bindings {

void bind_multicircuit(py::module_& m) {
    // Containers first: the device classes use them as property types.
    bind_time_series_containers(m);
    // Device bases, groupings and catalogue objects, buses, branches,
    // injections, fluid devices, measurements; every class after its base.
    bind_editable_device(m);
    bind_physical_device(m);
    bind_pointer_device_parent(m);
    bind_branch_parent(m);
    bind_controllable_branch_parent(m);
    bind_injection_parent(m);
    bind_load_parent(m);
    bind_shunt_parent(m);
    bind_generic_area_group(m);
    bind_area(m);
    bind_zone(m);
    bind_branch_group(m);
    bind_community(m);
    bind_contingency_group(m);
    bind_contingency(m);
    bind_country(m);
    bind_facility(m);
    bind_investment_group(m);
    bind_investment(m);
    bind_market_unit(m);
    bind_modelling_authority(m);
    bind_municipality(m);
    bind_region(m);
    bind_remedial_action_group(m);
    bind_remedial_action(m);
    bind_association(m);
    bind_associations(m);
    bind_emission_gas(m);
    bind_fuel(m);
    bind_owner(m);
    bind_technology(m);
    bind_substation(m);
    bind_voltage_level(m);
    bind_voltage_level_template(m);
    bind_bus(m);
    bind_wire(m);
    bind_wire_in_tower(m);
    bind_overhead_line_type(m);
    bind_sequence_line_type(m);
    bind_tap_changer(m);
    bind_transformer_type(m);
    bind_underground_line_type(m);
    bind_dc_line(m);
    bind_hvdc_line(m);
    bind_line_locations(m);
    bind_line(m);
    bind_series_reactance(m);
    bind_switch(m);
    bind_transformer2w(m);
    bind_winding(m);
    bind_transformer3w(m);
    bind_transformer_nw(m);
    bind_upfc(m);
    bind_vsc(m);
    bind_fluid_devices(m);
    bind_generator_q_curve(m);
    bind_load(m);
    bind_generator(m);
    bind_battery(m);
    bind_shunt(m);
    bind_controllable_shunt(m);
    bind_current_injection(m);
    bind_external_grid(m);
    bind_static_generator(m);
    bind_measurements(m);
    bind_assets(m);
    bind_multicircuit_class(m);
}

// ---------------------------------------------------------------- not bound yet

#define MIVO_EMPTY_BINDER_(name) \
    void name(py::module_&) {}

// expressions and the LP layer

// grid model

// model-file reader

// numerical circuit

// power flow

// linear analysis

// curtailment

// contingency analysis

// optimal power flow

// investments evaluation

// market clearing

#undef MIVO_EMPTY_BINDER_

}  // namespace mivo::bindings
