#pragma once
// The 51 device lists of the grid container, in declaration order, declared
// once: X(element class, list field, kind, plural label, mode).
//
// The kind is the stem of the add_/delete_ operations; the plural label names
// the list in the "Index out of range for <label>." errors. Modes:
//   PLAIN  add without any check
//   TIMED  add checks the device's time-step count and the length of its
//          profiles against the container's time steps
//   NW     the N-winding transformers (their add and delete also handle the
//          windings and the star bus)
//   FLUID  filled by the model reader only; no add or delete
//
// The container's fields and operations, its statistics, the lookup maps,
// the deep copy and the Python list properties are generated from this list.

// clang-format off
#define MIVO_ASSET_LISTS(X) \
    X(Area, areas, area, "areas", PLAIN) \
    X(Zone, zones, zone, "zones", PLAIN) \
    X(BranchGroup, branch_groups, branch_group, "branch groups", PLAIN) \
    X(Community, communities, community, "communities", PLAIN) \
    X(Contingency, contingencies, contingency, "contingencies", PLAIN) \
    X(ContingencyGroup, contingency_groups, contingency_group, "contingency groups", PLAIN) \
    X(Country, countries, country, "countries", PLAIN) \
    X(Facility, facilities, facility, "facilities", PLAIN) \
    X(Investment, investments, investment, "investments", PLAIN) \
    X(InvestmentGroup, investment_groups, investment_group, "investment groups", PLAIN) \
    X(ModellingAuthority, modelling_authorities, modelling_authority, "modelling authorities", PLAIN) \
    X(Municipality, municipalities, municipality, "municipalities", PLAIN) \
    X(Region, regions, region, "regions", PLAIN) \
    X(RemedialAction, remedial_actions, remedial_action, "remedial actions", PLAIN) \
    X(RemedialActionGroup, remedial_action_groups, remedial_action_group, "remedial action groups", PLAIN) \
    X(EmissionGas, emission_gases, emission_gas, "emission gases", PLAIN) \
    X(Fuel, fuels, fuel, "fuels", PLAIN) \
    X(Technology, technologies, technology, "technologies", PLAIN) \
    X(Bus, buses, bus, "buses", TIMED) \
    X(BusBar, bus_bars, bus_bar, "bus bars", PLAIN) \
    X(VoltageLevel, voltage_levels, voltage_level, "voltage levels", PLAIN) \
    X(Substation, substations, substation, "substations", PLAIN) \
    X(OverheadLineType, overhead_line_types, overhead_line_type, "overhead line types", PLAIN) \
    X(SequenceLineType, sequence_line_types, sequence_line_type, "sequence line types", PLAIN) \
    X(UndergroundLineType, underground_line_types, underground_line_type, "underground line types", PLAIN) \
    X(Wire, wires, wire, "wires", PLAIN) \
    X(TransformerType, transformer_types, transformer_type, "transformer types", PLAIN) \
    X(DcLine, dc_lines, dc_line, "DC lines", TIMED) \
    X(Line, lines, line, "lines", TIMED) \
    X(HvdcLine, hvdc_lines, hvdc_line, "HVDC lines", TIMED) \
    X(SeriesReactance, series_reactances, series_reactance, "series reactances", TIMED) \
    X(Switch, switches, switch, "switches", TIMED) \
    X(Transformer2W, transformers, transformer, "transformers", TIMED) \
    X(Transformer3W, transformer_3ws, transformer_3w, "transformer 3Ws", TIMED) \
    X(TransformerNW, transformers_nw, transformer_nw, "transformer NWs", NW) \
    X(Upfc, upfcs, upfc, "UPFCs", TIMED) \
    X(Vsc, vscs, vsc, "VSCs", TIMED) \
    X(Winding, windings, winding, "windings", TIMED) \
    X(Battery, batteries, battery, "batteries", TIMED) \
    X(ControllableShunt, controllable_shunts, controllable_shunt, "controllable shunts", TIMED) \
    X(CurrentInjection, current_injections, current_injection, "current injections", TIMED) \
    X(ExternalGrid, external_grids, external_grid, "external grids", TIMED) \
    X(Generator, generators, generator, "generators", TIMED) \
    X(Load, loads, load, "loads", TIMED) \
    X(Shunt, shunts, shunt, "shunts", TIMED) \
    X(StaticGenerator, static_generators, static_generator, "static generators", TIMED) \
    X(FluidNode, fluid_nodes, fluid_node, "", FLUID) \
    X(FluidPath, fluid_paths, fluid_path, "", FLUID) \
    X(FluidTurbine, fluid_turbines, fluid_turbine, "", FLUID) \
    X(FluidPump, fluid_pumps, fluid_pump, "", FLUID) \
    X(FluidP2x, fluid_p2xs, fluid_p2x, "", FLUID)
// clang-format on
