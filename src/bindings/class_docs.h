/*
 * Supplies the docstrings of Python classes, found by class name while the extension is being
 * compiled. A binder passes a literal such as class_doc("Association") to its py::class_; the
 * compiler scans the table, and what remains in the program is a plain pointer to the text.
 * Nothing is looked up at run time, and there is no shared mutable state or order of calls to
 * respect. A new class needs its entry here before its binder builds, and renaming a class means
 * changing the entry and the registration together. An edit of any text rebuilds the binding
 * sources that include the header.
 */
#pragma once
// Class docstrings of the grid model: every class that the grid-model binder
// registers (containers, device bases, groupings, catalogue objects, devices,
// measurements, Assets and MultiCircuit) takes its text from this table, by
// class name, where it is registered. class_doc runs at compile time: a class
// without an entry does not build.

#include <string_view>

namespace mivo::bindings {

// One row of the table. It stays a plain aggregate of literal types, so that rows can be written
// as brace pairs and the whole array can be constexpr. The order of the two members is part of the
// format: both accept a string literal, so a row with name and text swapped still compiles, and
// the mistake shows up later as a class without an entry. The same happens if the comma between
// them is lost: the literals join into one long name and doc becomes null. Neither member owns
// memory; both refer to string literals, which last for the whole program.
struct ClassDoc {
    // The key, compared in full and with case: "Line" does not match "LineLocation", and "vsc"
    // would not find "Vsc". It has to be spelled exactly as the registration passes it to
    // class_doc, including unusual names such as HashMapsize_t_double. A string_view is used
    // because its == compares length and characters and works in a constant expression, whereas ==
    // on two char pointers would compare addresses.
    std::string_view name;
    // A null-terminated pointer rather than a string_view, since that is the form in which
    // pybind11 takes a docstring. A long text is written as adjacent literals, which the compiler
    // joins with nothing in between, so each piece has to carry its own space or newline: "build
    // status " followed by "and" needs the blank before the closing quote. An empty line, written
    // as two newlines, starts a new paragraph, and code examples are indented by four spaces.
    // Python users see these characters through help(), so layout changes are visible to them.
    const char* doc;
};

// clang-format off
inline constexpr ClassDoc kClassDocs[] = {
    // ---------------------------------------------------------------- containers
    {"HashMapsize_t_double",
     "The term map of an LP expression (variable column to coefficient), handed out by LpExp.coefficients. "
     "Opaque: Python can hold it and pass it on, not build or read it."},
    {"PerUnitValues",
     "Per-unit values of a line made from a catalogue type (what SequenceLineType.get_values and "
     "UndergroundLineType.get_values return): R, X, B and R0, X0, B0 (p.u. on the given Sbase) and rate (MVA)."},

    // ---------------------------------------------------------------- device bases
    {"EditableDevice",
     "The base of every device, grouping and catalogue class: a name, an idtag (a unique identifier; an empty one "
     "is replaced by 32 random hexadecimal digits), a code, a comment and its DeviceType.\n\n"
     "Grids and model files refer to devices by idtag. Use a concrete class (Bus, Line, Generator, ...) rather than "
     "this one."},
    {"PhysicalDevice",
     "A device that is part of the network (buses, branches, injections, fluid devices): an EditableDevice with a "
     "build status (BuildStatus) and a modelling authority."},
    {"PointerDeviceParent",
     "An object that points at another device (device, also api_object) and keeps a copy of its idtag, name and "
     "DeviceType (device_idtag, device_name, tpe): the base of the measurements."},
    {"BranchParent",
     "The base of the branches (Line, DcLine, Transformer2W, Winding, SeriesReactance, Switch, Upfc, HvdcLine, "
     "Vsc): the buses at its ends (bus_from, bus_to), the status (active), the rate (MVA) with its contingency and "
     "protection factors, monitor_loading, and reliability and cost data; the time-varying ones are profiles of nt "
     "steps.\n\n"
     "Only a branch whose monitor_loading is True at a step is held to its rate by the optimal power flows and "
     "checked by the contingency analysis and the curtailment."},
    {"ControllableBranchParent",
     "A branch with a tap, the base of Transformer2W and Winding: series R, X and shunt G, B (p.u. on Sbase), tap "
     "module (p.u.) and phase (rad) with their limits, their control modes (TapModuleControl, TapPhaseControl) with "
     "the set points vset (p.u.), Pset (MW) and Qset (MVAr), and its TapChanger."},
    {"InjectionParent",
     "The base of the devices at one bus (generators, batteries, loads, static generators, external grids, current "
     "injections, shunts): the bus, the status (active), the cost profile, and reliability and investment data."},
    {"LoadParent",
     "An injection with constant-power P (MW) and Q (MVAr) profiles taken with a load's sign (positive P draws "
     "from the bus): the base of Load, StaticGenerator and ExternalGrid."},
    {"ShuntParent",
     "An admittance at one bus: G (MW) and B (MVAr) at 1 p.u. voltage, zero-sequence G0, B0 and per-phase values; "
     "a positive B gives reactive power, as a capacitor does. The base of Shunt and ControllableShunt."},

    // ---------------------------------------------------------------- groupings
    {"GenericAreaGroup",
     "The base of the named groupings (Area, Zone, Country, Region, Community, Municipality, Facility, Substation), "
     "with a latitude and longitude (degrees)."},
    {"Area",
     "A grouping of buses (Bus.area), with a spinning reserve requirement (MW) per time step that the linear OPF "
     "holds with OptimalPowerFlowOptions(area_spinning_reserve=True)."},
    {"Zone", "A grouping of buses (Bus.zone), such as a bidding or control zone."},
    {"BranchGroup", "A named group of branches (BranchParent.group) of one BranchGroupTypes kind."},
    {"Community", "A grouping of substations (Substation.community)."},
    {"ContingencyGroup",
     "One contingency case, such as the loss of a line: the Contingency objects whose group is this object are "
     "applied together.\n\n"
     "    group = ContingencyGroup(\"L12 out\")\n"
     "    grid.add_contingency_group(group)\n"
     "    grid.add_contingency(Contingency(device_idtag=line.idtag, group=group, tpe=DeviceType.LineDevice))\n\n"
     "run_contingencies and run_contingencies_at analyse every group of grid.contingency_groups whose active flag "
     "is True, in the list's order; category is a free text."},
    {"Contingency",
     "One change of one device in a contingency case: the device whose idtag is device_idtag is taken out of "
     "service (prop ContingencyOperationTypes.Active with value 0; a value above 0 keeps it in) or has its power "
     "scaled to value percent (prop PowerPercentage).\n\n"
     "It belongs to the ContingencyGroup given as group and is added with grid.add_contingency (its group with "
     "grid.add_contingency_group); tpe records the device's DeviceType. A device_idtag that names no device of the "
     "grid changes nothing."},
    {"Country", "A grouping of buses and substations (Bus.country, Substation.country)."},
    {"Facility", "A site that holds injection devices (InjectionParent.facility), such as a power plant."},
    {"InvestmentGroup",
     "A set of investments (the Investment objects whose group is this object) that investments_evaluation "
     "takes or leaves out together."},
    {"Investment",
     "One investment: the device whose idtag is device_idtag, with its capital (CAPEX) and operating (OPEX) "
     "expenditure, in the InvestmentGroup given as group. Added with grid.add_investment."},
    {"MarketUnit", "A market participant that generators belong to (Generator.market_unit), with a display color."},
    {"ModellingAuthority", "The party responsible for a part of the model (PhysicalDevice.modelling_authority)."},
    {"Municipality", "A grouping of substations (Substation.municipality)."},
    {"Region", "A grouping of substations (Substation.region)."},
    {"RemedialActionGroup",
     "A set of remedial actions (the RemedialAction objects whose group is this object) applied together."},
    {"RemedialAction",
     "One remedial action: a change of the device whose idtag is device_idtag (prop a ContingencyOperationTypes, "
     "value as for a Contingency), in the RemedialActionGroup given as group."},

    // ---------------------------------------------------------------- catalogue objects
    {"Association",
     "A weighted link from a device to a catalogue object (a Fuel, Technology or EmissionGas): api_object and its "
     "value (the weight, such as a share or an emission rate)."},
    {"Associations",
     "The Association objects of one device to catalogue objects of one kind (a generator's fuels, emissions or "
     "technologies), keyed by the object's idtag."},
    {"EmissionGas", "An emission gas (such as CO2) that generators emit (Generator.emissions), with a cost and a color."},
    {"Fuel", "A fuel that generators burn (Generator.fuels), with a cost and a color."},
    {"Owner", "An owner of assets (a name, an address and a display color), kept with the model."},
    {"Technology",
     "A generation technology (such as Wind or Nuclear) that injection devices are associated with "
     "(InjectionParent.technologies), with up to four names and a color."},

    // ---------------------------------------------------------------- buses and substations
    {"Substation",
     "A substation: a grouping of buses (Bus.substation) and voltage levels, with its own area, zone, country, "
     "community, region and municipality and weather profiles (irradiation, temperature, wind speed)."},
    {"VoltageLevel", "A voltage level of a substation (Bus.voltage_level), with its nominal voltage Vnom (kV)."},
    {"VoltageLevelTemplate",
     "A template of a substation voltage level: its voltage (kV) and number of bays, with add_disconnectors to "
     "build it."},
    {"Bus",
     "A node of the network: nominal voltage Vnom (kV), voltage limits vmin, vmax (p.u.) and angle limits (rad), "
     "whether it is the slack (is_slack, a profile) or a DC bus, and its start voltage Vm0 (p.u.) and angle Va0 "
     "(rad).\n\n"
     "    bus = Bus(nt, \"B1\", Vnom=110.0, is_slack=True)\n"
     "    grid.add_bus(bus)\n\n"
     "Branches and injections connect to it by reference (bus_from, bus_to, bus). Its position in grid.buses is "
     "its column in the results; a slack bus keeps its Va0 as the angle reference of every power flow (unless an "
     "ExternalGrid in VD mode gives it another)."},
    {"BusBar", "A bus bar of a voltage level, kept with the model (grid.bus_bars); the studies solve buses."},

    // ---------------------------------------------------------------- line catalogue
    {"Wire",
     "A conductor type of the line catalogue: geometric-mean radius GMR (m), resistance R and reactance X "
     "(ohm/km) and its current rating (kA)."},
    {"WireInTower", "A Wire placed in a tower (OverheadLineType): its position xpos, ypos (m) and phase (0 neutral, 1 to 3 a to c)."},
    {"OverheadLineType", "An overhead line (tower) type of the catalogue: the wires it holds and their positions."},
    {"SequenceLineType",
     "A line type given by its sequence values per km: R, X, B and R0, X0, B0, its current rating Imax (kA) and "
     "nominal voltage Vnom (kV); get_values(Sbase, length) gives the per-unit values of a line of that length."},
    {"TapChanger",
     "The tap changer of a transformer: total, neutral, normal and current positions, the voltage step dV (p.u.) "
     "and asymmetry angle (deg) of one position, its TapChangerTypes kind, and the tap module and phase of every "
     "position (m_array, tau_array); tap_up and tap_down move it."},
    {"TransformerType",
     "A two-winding transformer type of the catalogue: rated voltages hv, lv (kV) and power sn (MVA), copper "
     "losses pcu and iron losses pfe (kW), no-load current i0 and short-circuit voltage vsc (percent), and its "
     "TapChanger."},
    {"UndergroundLineType",
     "A cable type given per km: R, X (ohm/km), the susceptance B and their zero-sequence values, its current "
     "rating Imax (kA) and nominal voltage Vnom (kV); get_values(Sbase, length) gives the per-unit values of a cable "
     "of that length."},

    // ---------------------------------------------------------------- branches
    {"DcLine",
     "A line of a DC network between two DC buses: resistance r (p.u. on Sbase) and rate (MW). Added with "
     "grid.add_dc_line."},
    {"HvdcLine",
     "A point-to-point HVDC link between two AC buses that carries a set power Pset (MW, from bus_from to "
     "bus_to) within its rate (MW), with converter voltage set points Vset_f, Vset_t (p.u.) and a control mode "
     "(HvdcControlType). Added with grid.add_hvdc_line; its flows are Pf_hvdc and Pt_hvdc in the results."},
    {"LineLocation", "One point of a line's route: latitude, longitude, altitude and its sequence number."},
    {"LineLocations", "The route of a line or fluid path: its LineLocation points in sequence order."},
    {"Line",
     "An AC line (pi model) between bus_from and bus_to: series r, x and total shunt b in p.u. on the grid's Sbase "
     "(half of b at each end), and its rate (MVA).\n\n"
     "    line = Line(nt, bus_from=b1, bus_to=b2, r=0.01, x=0.1, b=0.02, rate=250.0)\n"
     "    grid.add_line(line)\n\n"
     "Its flows are the columns of Sf, St and loading in the power-flow results. Only while monitor_loading is "
     "True is it held to its rate by the optimal power flows and reported by the contingency analysis."},
    {"SeriesReactance",
     "A series impedance between two buses (r, x in p.u. on Sbase, rate in MVA), such as a current-limiting "
     "reactor. Added with grid.add_series_reactance."},
    {"Switch",
     "A switch or breaker between two buses, of small impedance r, x (p.u. on Sbase); open it with its active "
     "profile. Added with grid.add_switch."},
    {"Transformer2W",
     "A two-winding transformer between bus_from and bus_to: series r, x and shunt g, b in p.u. on Sbase, the "
     "rated winding voltages HV and LV (kV), rate (MVA), and a tap of module tap_module (p.u.) and phase tap_phase "
     "(rad) that its control modes may regulate (tap_module_control_mode with vset in p.u. or Qset in MVAr, "
     "tap_phase_control_mode with Pset in MW).\n\n"
     "Added with grid.add_transformer (the list grid.transformers); its flows are columns of the branch results, "
     "after the lines and DC lines."},
    {"Winding",
     "One winding of a three- or N-winding transformer: a Transformer2W from a winding bus to the transformer's "
     "star bus. Transformer3W and TransformerNW make and hold their own windings (grid.windings)."},
    {"Transformer3W",
     "A three-winding transformer: buses bus1, bus2, bus3 joined through the star bus bus0, rated winding voltages "
     "V1, V2, V3 (kV), and the resistances, reactances (p.u.) and ratings (MVA) of the winding pairs 1-2, 2-3 and "
     "3-1, from which its three windings (winding1 to winding3) are computed. Added with grid.add_transformer_3w."},
    {"TransformerNW",
     "A transformer of N windings around a star bus bus0: one Winding per connected bus (buses, windings), with "
     "iron losses Pfe (kW) and no-load current I0 (percent). Added with grid.add_transformer_nw."},
    {"Upfc",
     "A unified power flow controller between two buses: series impedance rs, xs and shunt impedance rp, xp "
     "(p.u.), shunt voltage set point vp (p.u.) and series power set points Pset (MW) and Qset (MVAr). Kept with "
     "the model; the power flow does not model it (see the log of multi_island_pf)."},
    {"Vsc",
     "A voltage-source converter between a DC bus (bus_from) and an AC bus (bus_to): its rate (MVA), loss "
     "coefficients alpha1 to alpha3, and two controls (control1, control2: ConverterControlType profiles with set "
     "points control1_val, control2_val, such as a DC voltage in p.u. or an AC power in MW). Added with "
     "grid.add_vsc; the generalized AC/DC power flow solves it."},

    // ---------------------------------------------------------------- fluid devices
    {"FluidNode",
     "A node of the fluid (hydro) network, such as a reservoir: its level limits min_level, max_level and start "
     "level, inflow per time step, spillage cost and the bus it belongs to; the linear OPF balances its flows."},
    {"FluidInjectionTemplate",
     "The base of the machines that tie a FluidNode to a generator (FluidTurbine, FluidPump, FluidP2x): the node "
     "(plant), the generator, the efficiency and the largest flow rate."},
    {"FluidTurbine", "A turbine that turns the flow out of a FluidNode into the power of its generator."},
    {"FluidPump", "A pump that takes power from its generator to move flow into a FluidNode (its reservoir)."},
    {"FluidP2x", "A power-to-X unit that turns the power of its generator into flow into a FluidNode."},
    {"FluidPath", "A path between two FluidNode objects (source, target) with flow limits min_flow and max_flow."},

    // ---------------------------------------------------------------- injections
    {"GeneratorQCurve",
     "A generator's reactive capability curve: points (P in MW, Qmin and Qmax in MVAr) between which the limits at "
     "a given P are interpolated (get_q_limits, get_qmin, get_qmax)."},
    {"Load",
     "A load at a bus: constant-power P (MW) and Q (MVAr), constant-current Ir, Ii and constant-impedance G, B "
     "(MW or MVAr at 1 p.u. voltage), each a profile of nt steps.\n\n"
     "    load = Load(nt, bus, \"D1\", P=60.0, Q=10.0)\n"
     "    grid.add_load(load)\n\n"
     "It draws P + Ir |V| + G |V|^2 MW and Q - Ii |V| - B |V|^2 MVAr, so a positive Ii or B gives reactive power. "
     "Its cost is the price of shedding it in the linear OPF (per MWh). The per-phase values P1 to B3 (phases a to "
     "c) are read by the three-phase power flow; a step where every per-phase P and Q is 0 takes a third of P and "
     "Q per phase (likewise for Ir, Ii and G, B)."},
    {"Generator",
     "A generator at a bus: active power set point P (MW), voltage set point Vset (p.u., held while is_controlled), "
     "reactive limits qmin_set, qmax_set (MVAr), active limits Pmin, Pmax (MW), rating Snom (MVA), and the "
     "production cost the optimal power flows use: cost (per MWh), Cost2 (per MW^2 h) and Cost0 (per hour).\n\n"
     "    gen = Generator(nt, bus, \"G1\", P=40.0, vset=1.02, Pmax=200.0, Cost=25.0)\n"
     "    grid.add_generator(gen)\n\n"
     "The constructor takes the three costs as Cost, Cost2 and Cost0; afterwards they are the profiles cost, Cost2 "
     "and Cost0. Its powers are the columns of gen_p and gen_q in the power-flow results."},
    {"Battery",
     "A storage unit: a Generator whose P (MW) is positive while it discharges into the grid, with its energy Enom "
     "(MWh), state of charge soc and limits min_soc, max_soc (fractions of Enom) and its charge and discharge "
     "efficiencies.\n\n"
     "    grid.add_battery(Battery(nt, bus, \"B1\", P=0.0, Enom=50.0, Pmin=-10.0, Pmax=10.0))\n\n"
     "The power flow takes it as a generator at its P; the linear OPF schedules its charge over the time steps. Its "
     "powers are the columns of battery_p and battery_q in the power-flow results."},
    {"Shunt",
     "A fixed shunt admittance at a bus: G (MW) and B (MVAr) at 1 p.u. voltage, each a profile; it draws G |V|^2 "
     "MW and gives B |V|^2 MVAr, so a positive B is a capacitor and a negative one a reactor.\n\n"
     "    grid.add_shunt(Shunt(nt, bus, \"C1\", B=20.0))\n\n"
     "Its reactive power is the column of shunt_q in the power-flow results (negative for a capacitor)."},
    {"ControllableShunt",
     "A switched shunt: an admittance G, B (MW and MVAr at 1 p.u.) with number_of_steps steps of g_per_step and "
     "b_per_step (g_steps, b_steps hold their running sums, step the one in service). In the Continuous "
     "ShuntControlMode it holds the voltage of control_bus at Vset (p.u.) with a reactive power between its first "
     "and its last b step; in the Discrete mode it moves its steps to keep the voltage between Vmin and Vmax."},
    {"CurrentInjection",
     "A constant current at a bus: Ir, Ii (MW and MVAr at 1 p.u. voltage) with a load's sign (Ir = 20 draws 20 MW "
     "at 1 p.u.)."},
    {"ExternalGrid",
     "An equivalent of a neighbouring network at a bus, by its ExternalGridMode: PQ draws P (MW) and Q (MVAr) with "
     "a load's sign, PV also holds the bus at Vm (p.u.), VD makes the bus a slack at Vm (p.u.) and Va (deg)."},
    {"StaticGenerator",
     "A fixed injection at a bus, P (MW) and Q (MVAr) taken with a load's sign: P = 20 draws 20 MW and P = -20 "
     "gives 20 MW, so write generation as negative P."},

    // ---------------------------------------------------------------- measurements
    {"MeasurementTemplate",
     "The base of the measurements: one measured quantity of one device, with a value (value) and a standard "
     "deviation (sigma) per time step. The measurements are kept with the model; no study reads them."},
    {"PiMeasurement", "A measurement of the active power injected at a bus (MW per time step, with its deviation)."},
    {"QiMeasurement", "A measurement of the reactive power injected at a bus (MVAr per time step, with its deviation)."},
    {"PgMeasurement", "A measurement of the active power of a generator (MW per time step, with its deviation)."},
    {"QgMeasurement", "A measurement of the reactive power of a generator (MVAr per time step, with its deviation)."},
    {"PfMeasurement", "A measurement of the active power entering a branch at its from end (MW per time step)."},
    {"QfMeasurement", "A measurement of the reactive power entering a branch at its from end (MVAr per time step)."},
    {"PtMeasurement", "A measurement of the active power entering a branch at its to end (MW per time step)."},
    {"QtMeasurement", "A measurement of the reactive power entering a branch at its to end (MVAr per time step)."},
    {"VmMeasurement", "A measurement of the voltage magnitude of a bus (per time step, with its deviation)."},
    {"VaMeasurement", "A measurement of the voltage angle of a bus (per time step, with its deviation)."},
    {"IfMeasurement", "A measurement of the current entering a branch at its from end (per time step)."},
    {"ItMeasurement", "A measurement of the current entering a branch at its to end (per time step)."},

    // ---------------------------------------------------------------- the container
    {"Assets",
     "The device lists of a grid and its number of time steps: one list property per device kind (buses, lines, "
     "generators, ...) with add_, delete_ and delete_..._at methods. MultiCircuit is the class to use; Assets is "
     "its base."},
    {"MultiCircuit",
     "A grid: its devices in one list per kind, the number of time steps nt and the time array, the base power "
     "Sbase (MVA) and the base frequency fBase (Hz).\n\n"
     "    grid = MultiCircuit(nt=1, name=\"case\", Sbase=100.0)   # or read_file(\"case.m\")\n"
     "    grid.add_bus(b1); grid.add_line(line); grid.add_generator(gen)\n"
     "    results = multi_island_pf(grid)\n\n"
     "Every device of a grid has its nt steps (an add with another count raises IndexError). Pass the grid to "
     "compile, multi_island_pf, optimal_power_flow, run_contingencies and the other studies."},
};
// clang-format on

// The docstring of the grid-model class `name`; a name without an entry is not
// a constant expression, so the build stops there.
consteval const char* class_doc(std::string_view name) {
    // A linear scan in table order that returns at the first equal name. For "Zone" it passes
    // twelve entries and returns the text of the thirteenth. If a name were entered twice, the
    // later text would be ignored without an error, so look for an existing entry before adding
    // one; apart from that the order of entries is free and follows the section headings. The scan
    // costs compile time alone. As the function is consteval, the name has to be a constant at the
    // call: a helper that receives the name as an ordinary function parameter cannot forward it
    // here, while a macro that pastes a literal can.
    for (const ClassDoc& entry : kClassDocs)
        if (entry.name == name) return entry.doc;
    // Reached when the loop ends without a match, for instance for "Lines", which equals neither
    // "Line" nor "LineLocations". The throw is never executed in the running program and needs no
    // handler: reaching it during constant evaluation is itself the compile error, and compilers
    // usually quote this line, so the text tells the reader which header to edit. It has to stay
    // after the loop and must not become a return of nullptr or an empty text, because then a
    // class without an entry would build and reach Python undocumented.
    throw "a grid-model class without an entry in class_docs.h";
}

}  // namespace mivo::bindings
