// The data blocks of a numerical circuit: one Python class per block, sized
// by its constructor, with one read-write property per exposed field.

#include <cstdint>
#include <memory>

#include "bindings/binding_helpers_numerical_circuit.h"
#include "bindings/registration.h"
#include "engine/numerical_circuit/battery_data.h"
#include "engine/numerical_circuit/branch_data.h"
#include "engine/numerical_circuit/bus_data.h"
#include "engine/numerical_circuit/generator_data.h"
#include "engine/numerical_circuit/hvdc_data.h"
#include "engine/numerical_circuit/load_data.h"
#include "engine/numerical_circuit/shunt_data.h"
#include "engine/numerical_circuit/vsc_data.h"

namespace mivo::bindings {

// The string is the name Python scripts use and the member pointer is checked by the compiler, so
// renaming a C++ member fails to build, while changing a string builds and breaks scripts. The
// same holds for the other blocks below. module_local keeps the registration private to this
// extension module, so another module may bind the same C++ type without a clash.
void bind_bus_data(py::module_& m) {
    using D = BusData;
    py::class_<D> cls(m, "BusData",
                      "The buses of a compiled circuit (NumericalCircuit.bus_data), one entry per bus in "
                      "grid.buses order: names, idtags and status, start voltage Vbus (complex p.u.), limits Vmin, "
                      "Vmax (p.u.) and angle_min, angle_max (rad), Vnom (kV), the bus types (BusMode) and control "
                      "flags. BusData(nbus) makes an empty block.",
                      py::module_local());
    // The constructor argument has no name in Python: BusData(5) works, BusData(nbus=5) raises a
    // TypeError, and so does a negative count, as the parameter is unsigned.
    cls.def(py::init<uint64_t>());
    size_field(cls, "nbus", &D::nbus);
    text_list(cls, "idtag", &D::idtag);
    text_list(cls, "names", &D::names);
    // The active and is_dc states go through numeric_column, but the four control flags below go
    // through flag_list. The helper has to accept the C++ type of the member, so a change of that
    // type may need a change of helper.
    numeric_column(cls, "active", &D::active);
    numeric_column(cls, "Vbus", &D::Vbus);
    numeric_column(cls, "Vmin", &D::Vmin);
    numeric_column(cls, "Vmax", &D::Vmax);
    numeric_column(cls, "Vnom", &D::Vnom);
    numeric_column(cls, "cost_v", &D::cost_v);
    // Angles are in radians: a limit of 30 degrees is entered as about 0.5236.
    numeric_column(cls, "angle_min", &D::angle_min);
    numeric_column(cls, "angle_max", &D::angle_max);
    numeric_column(cls, "cost_a", &D::cost_a);
    // The entries are enum values, not plain numbers, hence a helper of their own; the same goes
    // for the control modes and connections of the other blocks.
    enum_list(cls, "bus_types", &D::bus_types);
    flag_list(cls, "is_p_controlled", &D::is_p_controlled);
    flag_list(cls, "is_q_controlled", &D::is_q_controlled);
    flag_list(cls, "is_va_controlled", &D::is_va_controlled);
    flag_list(cls, "is_vm_controlled", &D::is_vm_controlled);
    numeric_column(cls, "installed_power", &D::installed_power);
    numeric_column(cls, "srap_available_power", &D::srap_available_power);
    numeric_column(cls, "is_dc", &D::is_dc);
    numeric_column(cls, "areas", &D::areas);
    numeric_column(cls, "substations", &D::substations);
    numeric_column(cls, "q_shared_total", &D::q_shared_total);
    numeric_column(cls, "q_fixed", &D::q_fixed);
    numeric_column(cls, "ii_fixed", &D::ii_fixed);
    numeric_column(cls, "b_fixed", &D::b_fixed);
    numeric_column(cls, "original_idx", &D::original_idx);
}

// This must run before bind_passive_branch_data, bind_hvdc_data and bind_vsc_data. They name
// BranchParentData as their Python base, and pybind11 raises an error at import when a base is not
// registered yet. A property added here appears in all three derived classes.
void bind_branch_parent_data(py::module_& m) {
    using D = BranchParentData;
    py::class_<D> cls(m, "BranchParentData",
                      "What the branch blocks share, one entry per element: names, idtags and status, the end "
                      "buses F and T, rates, contingency_rates and protection_rates (MVA), monitor_loading and the "
                      "branch-bus connectivity. The base of PassiveBranchData, HvdcData and VscData; "
                      "BranchParentData(nelm, nbus) makes an empty block.",
                      py::module_local());
    // Both counts are unsigned integers without Python names, so their order matters:
    // BranchParentData(3, 10) is a block of 3 elements on 10 buses, and swapped counts raise no
    // error in the conversion.
    cls.def(py::init<uint64_t, uint64_t>());
    size_field(cls, "nelm", &D::nelm);
    size_field(cls, "nbus", &D::nbus);
    text_list(cls, "names", &D::names);
    text_list(cls, "idtag", &D::idtag);
    numeric_column(cls, "dc", &D::dc);
    numeric_column(cls, "active", &D::active);
    numeric_column(cls, "rates", &D::rates);
    numeric_column(cls, "contingency_rates", &D::contingency_rates);
    numeric_column(cls, "protection_rates", &D::protection_rates);
    // F and T hold the end buses as columns, while C_branch_bus_f and C_branch_bus_t below hold
    // the connectivity as matrices. They are separate members, and this binding does nothing to
    // derive one from the other.
    numeric_column(cls, "F", &D::F);
    numeric_column(cls, "T", &D::T);
    numeric_column(cls, "mttf", &D::mttf);
    numeric_column(cls, "mttr", &D::mttr);
    numeric_column(cls, "monitor_loading", &D::monitor_loading);
    numeric_column(cls, "overload_cost", &D::overload_cost);
    numeric_column(cls, "original_idx", &D::original_idx);
    flag_list(cls, "reducible", &D::reducible);
    // Read-only: an entry is set through the methods below.
    cls.def_property_readonly("C_branch_bus_f",
                              [](const D& self) -> const arma::SpMat<int>& { return self.C_branch_bus_f; });
    // The explicit return type matters: without it the lambda would deduce a value and copy the
    // matrix once more in C++. The caster then builds a scipy csc_matrix that shares no memory
    // with the block, so editing the returned matrix in Python leaves the block as it was, and
    // assigning to the property raises an AttributeError.
    cls.def_property_readonly("C_branch_bus_t",
                              [](const D& self) -> const arma::SpMat<int>& { return self.C_branch_bus_t; });
    // One entry of a connectivity matrix set to 1 (element, bus).
    cls.def("set_C_branch_bus_f", &D::set_C_branch_bus_f);
    // The arguments are positional: set_C_branch_bus_t(3, 7) marks bus 7 as the T end of element
    // 3.
    cls.def("set_C_branch_bus_t", &D::set_C_branch_bus_t);
}

// The common columns such as names, rates, F and T come from the Python base class and are not
// repeated here. A function bound to take a BranchParentData accepts this block as well.
void bind_passive_branch_data(py::module_& m) {
    using D = PassiveBranchData;
    py::class_<D, BranchParentData> cls(m, "PassiveBranchData",
                                        "The branches of a compiled circuit "
                                        "(NumericalCircuit.passive_branch_data), one entry per branch in the "
                                        "compile order (lines, DC lines, transformers, windings, UPFCs, series "
                                        "reactances, switches): the BranchParentData with R, X, G, B and their "
                                        "zero- and negative-sequence values (p.u. on Sbase).",
                                        py::module_local());
    cls.def(py::init<uint64_t, uint64_t>());
    // The values are per unit. With Sbase 100 MVA and a nominal voltage of 220 kV the base
    // impedance is 220 * 220 / 100 = 484 ohm, so an X of 0.1 stands for 48.4 ohm.
    numeric_column(cls, "R", &D::R);
    numeric_column(cls, "X", &D::X);
    numeric_column(cls, "G", &D::G);
    numeric_column(cls, "B", &D::B);
    // The suffix 0 marks the zero-sequence values and 2 the negative-sequence values; the columns
    // without a suffix above are the ordinary ones.
    numeric_column(cls, "R0", &D::R0);
    numeric_column(cls, "X0", &D::X0);
    numeric_column(cls, "G0", &D::G0);
    numeric_column(cls, "B0", &D::B0);
    numeric_column(cls, "R2", &D::R2);
    numeric_column(cls, "X2", &D::X2);
    numeric_column(cls, "G2", &D::G2);
    numeric_column(cls, "B2", &D::B2);
    enum_list(cls, "conn", &D::conn);
    numeric_column(cls, "virtual_tap_t", &D::virtual_tap_t);
    numeric_column(cls, "virtual_tap_f", &D::virtual_tap_f);
}

// This class has no Python base, so it binds nelm and nbus itself and is not accepted where a
// BranchParentData is expected. Its entries run parallel to those of PassiveBranchData: index k
// means the same branch in both, so reordering one block alone would pair taps with the wrong
// impedances.
void bind_active_branch_data(py::module_& m) {
    using D = ActiveBranchData;
    py::class_<D> cls(m, "ActiveBranchData",
                      "The taps and controls of the branches of a compiled circuit "
                      "(NumericalCircuit.active_branch_data), one entry per branch in the order of "
                      "passive_branch_data: tap module (p.u.) and angle (rad) with their limits, the control modes "
                      "and the set points vset (p.u.), Pset (MW) and Qset (MVAr).",
                      py::module_local());
    cls.def(py::init<uint64_t, uint64_t>());
    size_field(cls, "nelm", &D::nelm);
    size_field(cls, "nbus", &D::nbus);
    numeric_column(cls, "is_controlled", &D::is_controlled);
    numeric_column(cls, "m_taps", &D::m_taps);
    numeric_column(cls, "tau_taps", &D::tau_taps);
    numeric_column(cls, "tap_module", &D::tap_module);
    numeric_column(cls, "tap_module_min", &D::tap_module_min);
    numeric_column(cls, "tap_module_max", &D::tap_module_max);
    // The tap angle and its two limits are in radians, whereas the tap module and its limits are
    // per unit, with 1.0 for the nominal ratio.
    numeric_column(cls, "tap_angle", &D::tap_angle);
    numeric_column(cls, "tap_angle_min", &D::tap_angle_min);
    numeric_column(cls, "tap_angle_max", &D::tap_angle_max);
    enum_list(cls, "tap_module_control_mode", &D::tap_module_control_mode);
    enum_list(cls, "tap_phase_control_mode", &D::tap_phase_control_mode);
    numeric_column(cls, "tap_controlled_buses", &D::tap_controlled_buses);
    numeric_column(cls, "Pset", &D::Pset);
    numeric_column(cls, "Qset", &D::Qset);
    numeric_column(cls, "vset", &D::vset);
    // Bound through property instead of numeric_column, as it is a single member of the block and
    // not a column with one entry per branch. This form of property takes a member pointer; the
    // curtailment options use the form with a getter and a setter.
    property(cls, "any_pf_control", &D::any_pf_control);
}

// BranchParentData has to be registered first, as it is the Python base. An index counts the links
// in grid.hvdc_lines order, so it is no index into passive_branch_data.
void bind_hvdc_data(py::module_& m) {
    using D = HvdcData;
    py::class_<D, BranchParentData> cls(m, "HvdcData",
                                        "The HVDC links of a compiled circuit (NumericalCircuit.hvdc_data), one "
                                        "entry per link in grid.hvdc_lines order: the BranchParentData with the "
                                        "set power Pset (MW), resistance, voltage set points, control mode and the "
                                        "reactive limits of each end.",
                                        py::module_local());
    cls.def(py::init<uint64_t, uint64_t>());
    numeric_column(cls, "dispatchable", &D::dispatchable);
    numeric_column(cls, "r", &D::r);
    numeric_column(cls, "Pset", &D::Pset);
    numeric_column(cls, "Pt", &D::Pt);
    // The endings f and t tell the two ends of a link apart, matching the buses F and T of the
    // base. The set points and reactive limits come in such pairs, so code that reverses a link
    // has to exchange both members of each pair.
    numeric_column(cls, "Vset_f", &D::Vset_f);
    numeric_column(cls, "Vset_t", &D::Vset_t);
    numeric_column(cls, "Vnf", &D::Vnf);
    numeric_column(cls, "Vnt", &D::Vnt);
    numeric_column(cls, "angle_droop", &D::angle_droop);
    enum_list(cls, "control_mode", &D::control_mode);
    numeric_column(cls, "Qmin_f", &D::Qmin_f);
    numeric_column(cls, "Qmax_f", &D::Qmax_f);
    numeric_column(cls, "Qmin_t", &D::Qmin_t);
    numeric_column(cls, "Qmax_t", &D::Qmax_t);
}

// The base again has to be registered first. The two controls have matching sets of columns, from
// the mode to the bus and branch indices, so a column added for control1 normally needs its twin
// for control2.
void bind_vsc_data(py::module_& m) {
    using D = VscData;
    py::class_<D, BranchParentData> cls(m, "VscData",
                                        "The VSC converters of a compiled circuit (NumericalCircuit.vsc_data), one "
                                        "entry per converter in grid.vscs order: the BranchParentData with the "
                                        "loss coefficients and the two controls, their set points and limits.",
                                        py::module_local());
    cls.def(py::init<uint64_t, uint64_t>());
    numeric_column(cls, "Kdp", &D::Kdp);
    numeric_column(cls, "F_dcn", &D::F_dcn);
    numeric_column(cls, "alpha1", &D::alpha1);
    numeric_column(cls, "alpha2", &D::alpha2);
    numeric_column(cls, "alpha3", &D::alpha3);
    enum_list(cls, "control1", &D::control1);
    enum_list(cls, "control2", &D::control2);
    numeric_column(cls, "control1_val", &D::control1_val);
    numeric_column(cls, "control2_val", &D::control2_val);
    numeric_column(cls, "control1_val_min", &D::control1_val_min);
    numeric_column(cls, "control1_val_max", &D::control1_val_max);
    // control1_val_droop and control1_droop_val are two different members whose names differ just
    // in word order, and the second has limits of its own below. The same pair exists for
    // control2. Mixing them up compiles, so the string and the pointer should be compared with
    // care.
    numeric_column(cls, "control1_val_droop", &D::control1_val_droop);
    numeric_column(cls, "control1_droop_val", &D::control1_droop_val);
    numeric_column(cls, "control1_droop_val_min", &D::control1_droop_val_min);
    numeric_column(cls, "control1_droop_val_max", &D::control1_droop_val_max);
    numeric_column(cls, "control2_val_min", &D::control2_val_min);
    numeric_column(cls, "control2_val_max", &D::control2_val_max);
    numeric_column(cls, "control2_val_droop", &D::control2_val_droop);
    numeric_column(cls, "control2_droop_val", &D::control2_droop_val);
    numeric_column(cls, "control2_droop_val_min", &D::control2_droop_val_min);
    numeric_column(cls, "control2_droop_val_max", &D::control2_droop_val_max);
    numeric_column(cls, "control1_bus_idx", &D::control1_bus_idx);
    numeric_column(cls, "control2_bus_idx", &D::control2_bus_idx);
    numeric_column(cls, "control1_branch_idx", &D::control1_branch_idx);
    numeric_column(cls, "control2_branch_idx", &D::control2_branch_idx);
    numeric_column(cls, "min_ac_voltage", &D::min_ac_voltage);
    numeric_column(cls, "ysvs", &D::ysvs);
}

// This must run before bind_battery_data, which uses GeneratorData as its Python base. Properties
// bound here therefore show up on BatteryData too, and a change of a name affects scripts that use
// either block.
void bind_generator_data(py::module_& m) {
    using D = GeneratorData;
    py::class_<D> cls(m, "GeneratorData",
                      "The generators of a compiled circuit (NumericalCircuit.generator_data), one entry per "
                      "generator in grid.generators order: bus index, set points p (MW) and v (p.u.), limits (MW, "
                      "MVAr), costs and unit-commitment data. GeneratorData(nelm, nbus) makes an empty block.",
                      py::module_local());
    // The number of generators comes first and the number of buses second: GeneratorData(3, 10)
    // has 3 generators in a circuit of 10 buses.
    cls.def(py::init<uint64_t, uint64_t>());
    size_field(cls, "nelm", &D::nelm);
    size_field(cls, "nbus", &D::nbus);
    text_list(cls, "names", &D::names);
    text_list(cls, "idtag", &D::idtag);
    numeric_column(cls, "controllable", &D::controllable);
    numeric_column(cls, "installed_p", &D::installed_p);
    numeric_column(cls, "active", &D::active);
    // Power is in MW while the voltage set point v is per unit, so 1.02 means 2 percent above the
    // nominal voltage of the bus.
    numeric_column(cls, "p", &D::p);
    numeric_column(cls, "q", &D::q);
    numeric_column(cls, "v", &D::v);
    numeric_column(cls, "qmin", &D::qmin);
    numeric_column(cls, "qmax", &D::qmax);
    numeric_column(cls, "q_share", &D::q_share);
    enum_list(cls, "control_mode", &D::control_mode);
    numeric_column(cls, "k_droop", &D::k_droop);
    numeric_column(cls, "dead_band", &D::dead_band);
    numeric_column(cls, "mttf", &D::mttf);
    numeric_column(cls, "mttr", &D::mttr);
    numeric_column(cls, "bus_idx", &D::bus_idx);
    numeric_column(cls, "controllable_bus_idx", &D::controllable_bus_idx);
    numeric_column(cls, "r0", &D::r0);
    numeric_column(cls, "r1", &D::r1);
    numeric_column(cls, "r2", &D::r2);
    numeric_column(cls, "x0", &D::x0);
    numeric_column(cls, "x1", &D::x1);
    numeric_column(cls, "x2", &D::x2);
    numeric_column(cls, "dispatchable", &D::dispatchable);
    numeric_column(cls, "pmax", &D::pmax);
    numeric_column(cls, "pmin", &D::pmin);
    numeric_column(cls, "snom", &D::snom);
    numeric_column(cls, "cost_0", &D::cost_0);
    numeric_column(cls, "cost_1", &D::cost_1);
    numeric_column(cls, "cost_2", &D::cost_2);
    numeric_column(cls, "startup_cost", &D::startup_cost);
    numeric_column(cls, "availability", &D::availability);
    numeric_column(cls, "ramp_up", &D::ramp_up);
    numeric_column(cls, "ramp_down", &D::ramp_down);
    numeric_column(cls, "min_time_up", &D::min_time_up);
    numeric_column(cls, "min_time_down", &D::min_time_down);
    numeric_column(cls, "original_idx", &D::original_idx);
    // A map has neither the shape of a numeric column nor that of a text list, so it has a helper
    // of its own. It is a member separate from names.
    name_map(cls, "name_to_idx", &D::name_to_idx);
    numeric_column(cls, "is_at_dc_bus", &D::is_at_dc_bus);
}

// GeneratorData must already be registered. The generator columns, including p, pmin and pmax, are
// inherited, so just the storage fields are bound here.
void bind_battery_data(py::module_& m) {
    using D = BatteryData;
    py::class_<D, GeneratorData> cls(m, "BatteryData",
                                     "The batteries of a compiled circuit (NumericalCircuit.battery_data), one "
                                     "entry per battery in grid.batteries order: the GeneratorData with the energy "
                                     "(enom, MWh, and its limits), the state-of-charge limits and the efficiencies.",
                                     py::module_local());
    cls.def(py::init<uint64_t, uint64_t>());
    // Energy is in MWh and the inherited power in MW: a battery with enom 100 that delivers a
    // steady 25 MW would be emptied in 4 hours, losses left aside.
    numeric_column(cls, "enom", &D::enom);
    numeric_column(cls, "e_min", &D::e_min);
    numeric_column(cls, "e_max", &D::e_max);
    numeric_column(cls, "min_soc", &D::min_soc);
    numeric_column(cls, "max_soc", &D::max_soc);
    numeric_column(cls, "soc_0", &D::soc_0);
    numeric_column(cls, "discharge_efficiency", &D::discharge_efficiency);
    numeric_column(cls, "charge_efficiency", &D::charge_efficiency);
    numeric_column(cls, "efficiency", &D::efficiency);
}

// One block holds four kinds of device in a row, so an index here is not an index into the grid's
// list of loads. With 3 loads and 2 static generators, entries 0 to 2 are the loads, 3 and 4 the
// static generators, and 5 is the first external grid.
void bind_load_data(py::module_& m) {
    using D = LoadData;
    py::class_<D> cls(m, "LoadData",
                      "The load-like devices of a compiled circuit (NumericalCircuit.load_data), one entry per "
                      "load, static generator, external grid and current injection, in that order: constant power "
                      "S (MW + jMVAr), current I and admittance Y (MW + jMVAr at 1 p.u.), drawn from the bus "
                      "bus_idx.",
                      py::module_local());
    cls.def(py::init<uint64_t, uint64_t>());
    size_field(cls, "nelm", &D::nelm);
    size_field(cls, "nbus", &D::nbus);
    text_list(cls, "names", &D::names);
    text_list(cls, "idtag", &D::idtag);
    numeric_column(cls, "active", &D::active);
    numeric_column(cls, "S", &D::S);
    numeric_column(cls, "I", &D::I);
    numeric_column(cls, "Y", &D::Y);
    numeric_column(cls, "mttf", &D::mttf);
    numeric_column(cls, "mttr", &D::mttr);
    numeric_column(cls, "bus_idx", &D::bus_idx);
    numeric_column(cls, "cost", &D::cost);
    numeric_column(cls, "original_idx", &D::original_idx);
}

// Plain and controllable shunts share one block, the plain ones first. With 4 shunts and 2
// controllable shunts, entries 4 and 5 are the controllable ones, so an index needs an offset of 4
// before it fits a list of controllable shunts alone.
void bind_shunt_data(py::module_& m) {
    using D = ShuntData;
    py::class_<D> cls(m, "ShuntData",
                      "The shunts of a compiled circuit (NumericalCircuit.shunt_data), one entry per shunt and "
                      "then per controllable shunt: admittance Y (G + jB, MW + jMVAr at 1 p.u.), the reactive "
                      "limits and voltage set point of the controlled ones, and the bus bus_idx.",
                      py::module_local());
    cls.def(py::init<uint64_t, uint64_t>());
    size_field(cls, "nelm", &D::nelm);
    size_field(cls, "nbus", &D::nbus);
    text_list(cls, "names", &D::names);
    text_list(cls, "idtag", &D::idtag);
    numeric_column(cls, "active", &D::active);
    numeric_column(cls, "controllable", &D::controllable);
    // The admittance is given as power at 1 p.u. and its effect grows with the square of the
    // voltage: 10 MVAr becomes 10 * 0.95 * 0.95 = 9.025 MVAr at 0.95 p.u.
    numeric_column(cls, "Y", &D::Y);
    numeric_column(cls, "qmin", &D::qmin);
    numeric_column(cls, "qmax", &D::qmax);
    numeric_column(cls, "q_share", &D::q_share);
    numeric_column(cls, "cost", &D::cost);
    numeric_column(cls, "mttf", &D::mttf);
    numeric_column(cls, "mttr", &D::mttr);
    numeric_column(cls, "bus_idx", &D::bus_idx);
    // Kept apart from bus_idx, the bus of the shunt itself, so both columns have to be looked at
    // when buses are renumbered.
    numeric_column(cls, "controllable_bus_idx", &D::controllable_bus_idx);
    numeric_column(cls, "original_idx", &D::original_idx);
    numeric_column(cls, "vset", &D::vset);
}

}  // namespace mivo::bindings
