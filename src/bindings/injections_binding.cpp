// The one-bus devices besides generators: loads, shunts, switched shunts,
// current injections, external grids and static generators.

#include <cstdint>
#include <memory>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/devices/bus.h"
#include "engine/devices/controllable_shunt.h"
#include "engine/devices/current_injection.h"
#include "engine/devices/external_grid.h"
#include "engine/devices/load.h"
#include "engine/devices/shunt.h"
#include "engine/devices/static_generator.h"

namespace mivo::bindings {

// Registers the loads, shunts, current injections, external grids and static generators, one
// function per class. Each function names the base class, lists the constructor with its keywords
// and defaults, then adds the members the base does not supply. Three helpers recur:
// profile_property for values held as profiles, property for single values, and fill_method for
// setters that take one scalar for a profile. The base classes and the enums used as defaults must
// be registered before these functions run, since pybind11 looks both up during registration.
void bind_load(py::module_& m) {
    using C = Load;
    // The shared_ptr holder lets Python and the engine own a device together, so it lives on while
    // either side still holds it. The holder has to agree with that of the base class.
    py::class_<C, LoadParent, std::shared_ptr<C>> cls(m, "Load", py::module_local());
    // The type list, the C++ constructor and the py::arg list must keep the same order. The seven
    // doubles after code, for instance, are G, B, Ir, Ii, P, Q and Cost, followed by the bool for
    // active. Swapping two neighbouring doubles still compiles and silently mixes up the values.
    // Only nt has no default, and a negative nt is refused because it does not fit uint64_t.
    cls.def(py::init<uint64_t, std::shared_ptr<Bus>, std::string, const std::string&, std::string, double, double,
                     double, double, double, double, double, bool, double, double, double, double, BuildStatus,
                     double, double, double, double, double, double, double, double, double, double, double, double,
                     double, double, double, double, double, double, int32_t, double>(),
            py::arg("nt"), py::arg("bus") = py::none(), py::arg("name") = "Load", py::arg("idtag") = "",
            py::arg("code") = "", py::arg("G") = 0.0, py::arg("B") = 0.0, py::arg("Ir") = 0.0, py::arg("Ii") = 0.0,
            py::arg("P") = 0.0, py::arg("Q") = 0.0, py::arg("Cost") = 1200.0, py::arg("active") = true,
            py::arg("mttf") = 0.0, py::arg("mttr") = 0.0, py::arg("capex") = 0.0, py::arg("opex") = 0.0,
            py::arg("build_status") = BuildStatus::Commissioned, py::arg("p1") = 0.0, py::arg("p2") = 0.0,
            py::arg("p3") = 0.0, py::arg("q1") = 0.0, py::arg("q2") = 0.0, py::arg("q3") = 0.0,
            py::arg("ir1") = 0.0, py::arg("ir2") = 0.0, py::arg("ir3") = 0.0, py::arg("ii1") = 0.0,
            py::arg("ii2") = 0.0, py::arg("ii3") = 0.0, py::arg("g1") = 0.0, py::arg("g2") = 0.0,
            py::arg("g3") = 0.0, py::arg("b1") = 0.0, py::arg("b2") = 0.0, py::arg("b3") = 0.0,
            py::arg("n_customers") = 0, py::arg("contracted_power") = 0.0,
            "Constructor for Load.\n\n"
            ":param nt: Number of simulation timesteps.\n"
            ":param bus: Pointer to the connected AC bus.\n"
            ":param name: Human-readable load name.\n"
            ":param idtag: Stable unique identifier tag.\n"
            ":param code: Engineering code or label.\n"
            ":param G/B: Conductance and susceptance profiles (MW / MVAr).\n"
            ":param Ir/Ii: Real and imaginary current profiles (MW / MVAr at v = 1 p.u.).\n"
            ":param P/Q: Constant-power components of the load (MW / MVAr).\n"
            ":param Cost: Operating cost per unit energy.\n"
            ":param active: Whether the load is energised in the base case.\n"
            ":param mttf/mttr: Mean time to failure / repair (h).\n"
            ":param capex/opex: Capital and annual operating expenditure.\n"
            ":param build_status: Construction / service status enumeration.");
    // These names match the constructor keywords exactly, but the constructor takes one double for
    // each while the property deals with a profile.
    profile_property(cls, "G", &C::get_G, &C::set_G, "Profile for conductance in MW.");
    profile_property(cls, "B", &C::get_B, &C::set_B, "Profile for susceptance in MVAr.");
    profile_property(cls, "Ir", &C::get_Ir, &C::set_Ir, "Profile for real current in MW.");
    profile_property(cls, "Ii", &C::get_Ii, &C::set_Ii, "Profile for imaginary current in MVAr.");
    // The constructor has no keyword for the connection type, so Python sets it after building the
    // load.
    property(cls, "conn", &C::get_conn, &C::set_conn, "Three-phase shunt connection type.");
    // The per-phase properties are spelled in upper case, while the constructor keywords are lower
    // case: Load(nt, p1=2.0) is accepted and P1=2.0 is a TypeError, yet the value is then read as
    // load.P1.
    profile_property(cls, "P1", &C::get_P1, &C::set_P1);
    profile_property(cls, "P2", &C::get_P2, &C::set_P2);
    profile_property(cls, "P3", &C::get_P3, &C::set_P3);
    profile_property(cls, "Q1", &C::get_Q1, &C::set_Q1);
    profile_property(cls, "Q2", &C::get_Q2, &C::set_Q2);
    profile_property(cls, "Q3", &C::get_Q3, &C::set_Q3);
    profile_property(cls, "Ir1", &C::get_Ir1, &C::set_Ir1);
    profile_property(cls, "Ir2", &C::get_Ir2, &C::set_Ir2);
    profile_property(cls, "Ir3", &C::get_Ir3, &C::set_Ir3);
    profile_property(cls, "Ii1", &C::get_Ii1, &C::set_Ii1);
    profile_property(cls, "Ii2", &C::get_Ii2, &C::set_Ii2);
    profile_property(cls, "Ii3", &C::get_Ii3, &C::set_Ii3);
    profile_property(cls, "G1", &C::get_G1, &C::set_G1);
    profile_property(cls, "G2", &C::get_G2, &C::set_G2);
    profile_property(cls, "G3", &C::get_G3, &C::set_G3);
    profile_property(cls, "B1", &C::get_B1, &C::set_B1);
    profile_property(cls, "B2", &C::get_B2, &C::set_B2);
    profile_property(cls, "B3", &C::get_B3, &C::set_B3);
    // A single value for the load, not a profile. The constructor takes it as a 32-bit integer, so
    // a fractional number such as 2.5 is refused there.
    property(cls, "n_customers", &C::get_n_customers, &C::set_n_customers);
    property(cls, "contracted_power", &C::get_contracted_power, &C::set_contracted_power);
    // Each of the 22 profile properties above has a matching fill method here, 4 totals and 18
    // phase values. A new profile needs a line in both groups, plus a constructor argument if it
    // is to have a starting value.
    fill_method(cls, "set_G_val", &C::set_G_val, "Set scalar value for conductance profile.");
    fill_method(cls, "set_B_val", &C::set_B_val, "Set scalar value for susceptance profile.");
    fill_method(cls, "set_Ir_val", &C::set_Ir_val, "Set scalar value for real current profile.");
    fill_method(cls, "set_Ii_val", &C::set_Ii_val, "Set scalar value for imaginary current profile.");
    fill_method(cls, "set_P1_val", &C::set_P1_val);
    fill_method(cls, "set_P2_val", &C::set_P2_val);
    fill_method(cls, "set_P3_val", &C::set_P3_val);
    fill_method(cls, "set_Q1_val", &C::set_Q1_val);
    fill_method(cls, "set_Q2_val", &C::set_Q2_val);
    fill_method(cls, "set_Q3_val", &C::set_Q3_val);
    fill_method(cls, "set_Ir1_val", &C::set_Ir1_val);
    fill_method(cls, "set_Ir2_val", &C::set_Ir2_val);
    fill_method(cls, "set_Ir3_val", &C::set_Ir3_val);
    fill_method(cls, "set_Ii1_val", &C::set_Ii1_val);
    fill_method(cls, "set_Ii2_val", &C::set_Ii2_val);
    fill_method(cls, "set_Ii3_val", &C::set_Ii3_val);
    fill_method(cls, "set_G1_val", &C::set_G1_val);
    fill_method(cls, "set_G2_val", &C::set_G2_val);
    fill_method(cls, "set_G3_val", &C::set_G3_val);
    fill_method(cls, "set_B1_val", &C::set_B1_val);
    fill_method(cls, "set_B2_val", &C::set_B2_val);
    fill_method(cls, "set_B3_val", &C::set_B3_val);
}

void bind_shunt(py::module_& m) {
    using C = Shunt;
    // ShuntParent supplies the properties; this class adds nothing but its own constructor. A
    // member wanted on both kinds of shunt therefore belongs in the parent's field list.
    py::class_<C, ShuntParent, std::shared_ptr<C>> cls(m, "Shunt", py::module_local());
    // G0 and B0 sit between mttr and capex, away from G and B. A positional call that gives two
    // numbers after active sets mttf and mttr, so the zero-sequence pair is better passed by
    // keyword.
    cls.def(py::init<uint64_t, std::shared_ptr<Bus>, std::string, const std::string&, std::string, double, double,
                     bool, double, double, double, double, double, double, BuildStatus>(),
            py::arg("nt"), py::arg("bus") = py::none(), py::arg("name") = "Load", py::arg("idtag") = "",
            py::arg("code") = "", py::arg("G") = 0.0, py::arg("B") = 0.0, py::arg("active") = true,
            py::arg("mttf") = 0.0, py::arg("mttr") = 0.0, py::arg("G0") = 0.0, py::arg("B0") = 0.0,
            py::arg("capex") = 0.0, py::arg("opex") = 0.0, py::arg("build_status") = BuildStatus::Commissioned,
            "Constructor for Shunt.\n\n"
            ":param nt: Number of simulation timesteps.\n"
            ":param bus: Pointer to the connected bus (may be *None*).\n"
            ":param name/idtag/code: Readable name and identifiers.\n"
            ":param G/B: Positive-sequence shunt conductance and susceptance (MW / MVAr at rated voltage).\n"
            ":param active: Whether the shunt is energised in the base case.\n"
            ":param mttf/mttr: Mean time to failure / repair (h).\n"
            ":param G0/B0: Zero-sequence conductance and susceptance (MW / MVAr at v = 1 p.u.).\n"
            ":param capex/opex: Capital and annual operating expenditure.\n"
            ":param build_status: Construction / service status enumeration.");
}

void bind_controllable_shunt(py::module_& m) {
    using C = ControllableShunt;
    // A sibling of Shunt under ShuntParent, not a subclass of it: isinstance(x, Shunt) is false
    // for a ControllableShunt in Python.
    py::class_<C, ShuntParent, std::shared_ptr<C>> cls(m, "ControllableShunt", py::module_local());
    // After active come eleven doubles, from G to opex, then control_bus, the two enums and ten
    // more doubles, from g1 to bmax. The enum defaults are turned into Python objects right here,
    // so ShuntControlMode and BuildStatus must already be registered. G, B, G0 and B0 default to
    // 1e-20 rather than 0.0, so an exact comparison of those arguments with zero is false.
    // number_of_steps and step are integers, and a float for either is a TypeError.
    cls.def(py::init<uint64_t, std::shared_ptr<Bus>, std::string, const std::string&, std::string, int, int,
                     double, double, double, bool, double, double, double, double, double, double, double, double,
                     double, double, double, std::shared_ptr<Bus>, ShuntControlMode, BuildStatus, double, double,
                     double, double, double, double, double, double, double, double>(),
            py::arg("nt"), py::arg("bus") = py::none(), py::arg("name") = "Controllable Shunt",
            py::arg("idtag") = "", py::arg("code") = "", py::arg("number_of_steps") = 1, py::arg("step") = 1,
            py::arg("g_per_step") = 0.0, py::arg("b_per_step") = 0.0, py::arg("Cost") = 1200.0,
            py::arg("active") = true, py::arg("G") = 1e-20, py::arg("B") = 1e-20, py::arg("G0") = 1e-20,
            py::arg("B0") = 1e-20, py::arg("vset") = 1.0, py::arg("vmin") = 0.9, py::arg("vmax") = 1.1,
            py::arg("mttf") = 0.0, py::arg("mttr") = 0.0, py::arg("capex") = 0.0, py::arg("opex") = 0.0,
            py::arg("control_bus") = py::none(), py::arg("control_mode") = ShuntControlMode::Continuous,
            py::arg("build_status") = BuildStatus::Commissioned, py::arg("g1") = 0.0, py::arg("g2") = 0.0,
            py::arg("g3") = 0.0, py::arg("b1") = 0.0, py::arg("b2") = 0.0, py::arg("b3") = 0.0,
            py::arg("gmin") = 0.0, py::arg("gmax") = 0.0, py::arg("bmin") = 0.0, py::arg("bmax") = 0.0,
            "Constructor for ControllableShunt.\n\n"
            ":param nt: Number of simulation timesteps.\n"
            ":param bus: Pointer to the connected AC bus (may be *None*).\n"
            ":param name/idtag/code: Readable name and identifiers.\n"
            ":param number_of_steps: Total discrete tap/step positions.\n"
            ":param step: Initial step index (1-based).\n"
            ":param g_per_step / b_per_step: Conductance / susceptance added **per step** (MW / MVAr at "
            "v = 1 p.u.).\n"
            ":param Cost: Linear cost coefficient for reactive-power support.\n"
            ":param active: Whether the device is energised in the base case.\n"
            ":param G/B: Initial positive-sequence shunt conductance / susceptance (MW / MVAr at "
            "v = 1 p.u.).\n"
            ":param G0/B0: Zero-sequence conductance / susceptance (MW / MVAr at v = 1 p.u.).\n"
            ":param vset: Voltage set-point for control (pu).\n"
            ":param mttf/mttr: Mean time to failure / repair (h).\n"
            ":param capex/opex: Capital and annual operating expenditure.\n"
            ":param control_bus: Bus whose voltage is regulated (may equal *bus*).\n"
            ":param build_status: Construction / service status enumeration.");
    // A single value for the device; the mode cannot differ between timesteps, although the step,
    // the set-point and the control bus are profiles.
    property(cls, "control_mode", &C::get_control_mode, &C::set_control_mode, "Shunt control mode.");
    // The constructor has no argument for the step tables themselves, just number_of_steps and the
    // amounts per step; these two properties give access to the tables afterwards.
    property(cls, "g_steps", &C::get_g_steps, &C::set_g_steps, "Conductance steps.");
    property(cls, "b_steps", &C::get_b_steps, &C::set_b_steps, "Susceptance steps.");
    // The constructor takes one integer for step, while this property deals with the profile of
    // positions; set_step_val below is the scalar way in.
    profile_property(cls, "step", &C::get_step, &C::set_step, "Current step.");
    // Step positions arrive as 32-bit integers, as the constructor's step does.
    cls.def("set_step_val", [](C& self, int val) { self.set_step_val(val); }, py::arg("val"), "Set step value.");
    // The controlled bus is a profile of buses, so it may change from one timestep to another. The
    // constructor takes a single bus or None for it.
    profile_property(cls, "control_bus", &C::get_control_bus, &C::set_control_bus, "Control bus.");
    fill_method(cls, "set_control_bus_val", &C::set_control_bus_val, "Set control bus value.");
    // Python spells this Vset, but the constructor keyword is vset and the fill method is
    // set_vset_val. The same change of case applies to Vmin and Vmax.
    profile_property(cls, "Vset", &C::get_Vset, &C::set_Vset, "Voltage setpoint (p.u.).");
    // The two voltage bounds are single values, unlike the Vset profile they go with. The
    // constructor defaults are 0.9 and 1.1 around a set-point of 1.0.
    property(cls, "Vmin", &C::get_Vmin, &C::set_Vmin, "minimum voltage to control when in discrete mode.");
    property(cls, "Vmax", &C::get_Vmax, &C::set_Vmax, "Maximum voltage to control when in discrete mode.");
    // The target is given by its Python name as a string, so the compiler will not notice if Vmax
    // is renamed; change both lines together.
    alias(cls, "Vax", "Vmax", "Backward-compatible alias for Vmax.");
    fill_method(cls, "set_vset_val", &C::set_vset_val, "Set voltage setpoint value (p.u.).");
    // These two methods call the same getters as the bmin and bmax properties below, so both ways
    // of reading agree. The conductance limits have the property form alone.
    cls.def("get_bmin", &C::get_bmin, "Get minimum susceptance.");
    cls.def("get_bmax", &C::get_bmax, "Get maximum susceptance.");
    property(cls, "gmin", &C::get_gmin, &C::set_gmin);
    property(cls, "gmax", &C::get_gmax, &C::set_gmax);
    // Reads give the effective limits (the step table's range while the stored value is 0).
    property(cls, "bmin", &C::get_bmin, &C::set_bmin);
    // Writing 0 here does not pin the limit at zero: 0 marks the limit as not set, and the next
    // read gives the step table's range again. The constructor default of 0.0 has the same effect.
    property(cls, "bmax", &C::get_bmax, &C::set_bmax);
    // Unlike Load, no fill methods are bound here for the phase values, so they are changed by
    // assigning to the properties.
    profile_property(cls, "G1", &C::get_G1, &C::set_G1);
    profile_property(cls, "G2", &C::get_G2, &C::set_G2);
    profile_property(cls, "G3", &C::get_G3, &C::set_G3);
    profile_property(cls, "B1", &C::get_B1, &C::set_B1);
    profile_property(cls, "B2", &C::get_B2, &C::set_B2);
    profile_property(cls, "B3", &C::get_B3, &C::set_B3);
}

void bind_current_injection(py::module_& m) {
    using C = CurrentInjection;
    // Derives from InjectionParent directly and not from LoadParent, so in Python it is not an
    // instance of LoadParent, although Load, ExternalGrid and StaticGenerator are.
    py::class_<C, InjectionParent, std::shared_ptr<C>> cls(m, "CurrentInjection", py::module_local());
    // The sixth argument is Ir here but G in Load, so positional calls cannot be carried over from
    // one class to the other. None for bus reaches the engine as an empty shared_ptr.
    cls.def(py::init<uint64_t, std::shared_ptr<Bus>, std::string, const std::string&, std::string, double, double,
                     double, bool, double, double, double, double, BuildStatus>(),
            py::arg("nt"), py::arg("bus") = py::none(), py::arg("name") = "CurrentInjection", py::arg("idtag") = "",
            py::arg("code") = "", py::arg("Ir") = 0.0, py::arg("Ii") = 0.0, py::arg("Cost") = 1200.0,
            py::arg("active") = true, py::arg("mttf") = 0.0, py::arg("mttr") = 0.0, py::arg("capex") = 0.0,
            py::arg("opex") = 0.0, py::arg("build_status") = BuildStatus::Commissioned,
            "Constructor for CurrentInjection.\n\n"
            ":param nt: Number of simulation timesteps.\n"
            ":param bus: Pointer to the connected AC bus (*None* for unassigned).\n"
            ":param name/idtag/code: Readable name and identifiers.\n"
            ":param Ir/Ii: Initial real and imaginary current injections (MW / MVAr at v = 1 p.u.).\n"
            ":param Cost: Linear cost coefficient for current injection.\n"
            ":param active: Whether the injection is enabled in the base case.\n"
            ":param mttf/mttr: Mean time to failure / repair (h).\n"
            ":param capex/opex: Capital and annual operating expenditure (currency units).\n"
            ":param build_status: Construction / service status enumeration.");
    profile_property(cls, "Ir", &C::get_Ir, &C::set_Ir, "Profile for real current injection (MW at v = 1 p.u.).");
    profile_property(cls, "Ii", &C::get_Ii, &C::set_Ii,
                     "Profile for imaginary current injection (MVAr at v = 1 p.u.).");
    // The fill methods are lower case here, set_ir_val and set_ii_val, while Load has set_Ir_val
    // and set_Ii_val. Script code that handles both classes must pick the right spelling.
    fill_method(cls, "set_ir_val", &C::set_ir_val, "Set the real current injection value.");
    fill_method(cls, "set_ii_val", &C::set_ii_val, "Set the imaginary current injection value.");
}

void bind_external_grid(py::module_& m) {
    using C = ExternalGrid;
    py::class_<C, LoadParent, std::shared_ptr<C>> cls(m, "ExternalGrid", py::module_local());
    // active comes sixth here, ahead of the numbers, where Load and StaticGenerator have a double.
    // pybind11 accepts a number for a bool, so a voltage of 1.02 passed sixth would quietly become
    // active = True. The text substituted_device_id follows it, and a number in that place is a
    // TypeError. ExternalGridMode must be registered before this line because PQ is converted as a
    // default now.
    cls.def(py::init<uint64_t, std::shared_ptr<Bus>, std::string, const std::string&, std::string, bool,
                     std::string, double, double, double, double, double, double, ExternalGridMode, double, double,
                     BuildStatus>(),
            py::arg("nt"), py::arg("bus") = py::none(), py::arg("name") = "External grid", py::arg("idtag") = "",
            py::arg("code") = "", py::arg("active") = true, py::arg("substituted_device_id") = "",
            py::arg("Vm") = 1.0, py::arg("Va") = 0.0, py::arg("P") = 0.0, py::arg("Q") = 0.0,
            py::arg("mttf") = 0.0, py::arg("mttr") = 0.0, py::arg("mode") = ExternalGridMode::PQ,
            py::arg("capex") = 0.0, py::arg("opex") = 0.0, py::arg("build_status") = BuildStatus::Commissioned,
            "Constructor for ExternalGrid.\n\n"
            ":param nt: Number of simulation timesteps.\n"
            ":param bus: Pointer to the connected AC bus (may be *None*).\n"
            ":param name/idtag/code: Readable name and identifiers.\n"
            ":param active: Whether the external grid is energised in the base case.\n"
            ":param substituted_device_id: ID of the device this grid substitutes (if any).\n"
            ":param Vm/Va: Initial voltage magnitude (pu) and angle (deg).\n"
            ":param P/Q: Fixed active and reactive power injections (MW / MVAr) in *PQ* mode.\n"
            ":param mttf/mttr: Mean time to failure / repair (h).\n"
            ":param mode: Operating mode (e.g. *PQ*, *PV*, *Slack*).\n"
            ":param capex/opex: Capital and annual operating expenditure (currency units).\n"
            ":param build_status: Construction / service status enumeration.");
    // One mode for the whole horizon: it is a plain property, while Vm and Va are profiles.
    property(cls, "mode", &C::get_mode, &C::set_mode, "External grid operation mode.");
    // The link is held as an identifier string and not as a pointer, so it does not keep the other
    // device alive and says nothing about whether that device still exists.
    property(cls, "substituted_device_id", &C::get_substituted_device_id, &C::set_substituted_device_id,
             "Substituted device ID.");
    profile_property(cls, "Vm", &C::get_Vm, &C::set_Vm, "Profile for voltage magnitude.");
    profile_property(cls, "Va", &C::get_Va, &C::set_Va, "Profile for voltage angle.");
    // Both fill methods use lower case, set_vm_val and set_va_val, although the profiles they fill
    // are named Vm and Va.
    fill_method(cls, "set_vm_val", &C::set_vm_val, "Set voltage magnitude value.");
    fill_method(cls, "set_va_val", &C::set_va_val, "Set voltage angle value.");
}

void bind_static_generator(py::module_& m) {
    using C = StaticGenerator;
    // LoadParent supplies the members; nothing but the constructor is added here, so a property
    // missing in Python has to be looked for in the parent's binding.
    py::class_<C, LoadParent, std::shared_ptr<C>> cls(m, "StaticGenerator", py::module_local());
    // The argument types are the same, one by one, as those of CurrentInjection, but the sixth and
    // seventh mean P and Q here and Ir and Ii there. Passing them in the wrong class raises no
    // error, so keywords are the clearer choice.
    cls.def(py::init<uint64_t, std::shared_ptr<Bus>, std::string, const std::string&, std::string, double, double,
                     double, bool, double, double, double, double, BuildStatus>(),
            py::arg("nt"), py::arg("bus") = py::none(), py::arg("name") = "Load", py::arg("idtag") = "",
            py::arg("code") = "", py::arg("P") = 0.0, py::arg("Q") = 0.0, py::arg("Cost") = 1200.0,
            py::arg("active") = true, py::arg("mttf") = 0.0, py::arg("mttr") = 0.0, py::arg("capex") = 0.0,
            py::arg("opex") = 0.0, py::arg("build_status") = BuildStatus::Commissioned,
            "Constructor for StaticGenerator.\n\n"
            ":param nt: Number of simulation timesteps.\n"
            ":param bus: Pointer to the connected AC bus (*None* for unassigned).\n"
            ":param name/idtag/code: Readable name and identifiers.\n"
            ":param P/Q: Fixed active and reactive power injections (MW / MVAr).\n"
            ":param Cost: Linear cost coefficient for generation.\n"
            ":param active: Whether the generator is energised in the base case.\n"
            ":param mttf/mttr: Mean time to failure / repair (h).\n"
            ":param capex/opex: Capital and annual operating expenditure (currency units).\n"
            ":param build_status: Construction / service status enumeration.");
}

}  // namespace mivo::bindings
