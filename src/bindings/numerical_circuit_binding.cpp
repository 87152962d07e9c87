// NumericalCircuit and the module function compile. Circuits, index sets
// and matrices returned by value are moved into their Python objects; the
// block properties are views into the circuit that keep it alive.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/assets/multi_circuit.h"
#include "engine/devices/contingency.h"
#include "engine/devices/remedial_action.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "utils/logger.h"

namespace mivo::bindings {

namespace {

using NC = NumericalCircuit;
using ContingencyList = std::deque<std::shared_ptr<Contingency>>;
using RemedialActionList = std::deque<std::shared_ptr<RemedialAction>>;

// A Logger that only stands in a signature as the default argument: a call
// given it logs into one of its own, dropped afterwards (one object shared by
// every call would grow without end and be written by concurrent calls).
struct StandInLogger {
    // The default member initialisers run in declaration order, so the Python object exists before
    // its address is taken. Casting needs the Logger class to be registered already, which the
    // module does before it binds this class or compile.
    py::object object = py::cast(std::make_unique<Logger>());
    // This pointer is compared and not written through. It stays unique because the signature that
    // uses `object` as its default holds a reference to it, so no other Logger can occupy the same
    // address while the function exists.
    const Logger* address = object.cast<const Logger*>();
};

// The logger a call writes to: `own` in place of the stand-in.
Logger& given_or_own(Logger& given, const Logger* stand_in, Logger& own) { return &given == stand_in ? own : given; }

// A block of the circuit handed out as a view tied to the circuit.
template <typename PyClass, typename B>
void block_view(PyClass& cls, const char* name, B NC::*block) {
    // The property has no setter, so Python cannot replace a whole block, but changes made through
    // the view land in the circuit itself. With reference_internal the returned object holds the
    // circuit alive, so `compile(grid).bus_data` stays valid after the circuit's own name is gone.
    cls.def_property_readonly(
        name, [block](NC& self) -> B& { return self.*block; }, py::return_value_policy::reference_internal);
}

// An engine circuit moved into a new Python object.
py::object owned(NC&& nc) { return py::cast(std::make_unique<NC>(std::move(nc))); }

}  // namespace

// Registers the circuit class after the block classes and Logger, whose Python types its
// constructors, properties and default argument refer to. Calling it earlier would make the
// conversion of the default logger throw while the module is being imported.
void bind_numerical_circuit(py::module_& m) {
    py::class_<NC> cls(m, "NumericalCircuit",
                       "A grid compiled at one time step (made by compile): per-unit data blocks on Sbase (bus_data, "
                       "passive_branch_data, generator_data, ...) with one entry per element, in the grid's order "
                       "(branches: lines, DC lines, transformers, windings, UPFCs, series reactances, switches).",
                       py::module_local());
    // Python passes ten values here, and the five zeros fill further sizes of the engine
    // constructor that it cannot set. No py::arg names are given, so the order alone decides the
    // meaning, and swapping two counts, say nload and ngen, raises nothing.
    cls.def(py::init([](uint64_t nbus, uint64_t nbr, uint64_t nhvdc, uint64_t nvsc, uint64_t nload, uint64_t ngen,
                        uint64_t nbatt, uint64_t nshunt, double Sbase, uint64_t t_idx) {
        return std::make_unique<NC>(nbus, nbr, nhvdc, nvsc, nload, ngen, nbatt, nshunt, 0, 0, 0, 0, 0, Sbase, t_idx);
    }));
    // The blocks arrive by reference (None is refused by the argument conversion) and are copied.
    cls.def(py::init([](double Sbase, uint64_t t_idx, const BusData& bus, const ActiveBranchData& active_branch,
                        const PassiveBranchData& passive_branch, const HvdcData& hvdc, const VscData& vsc,
                        const GeneratorData& generator, const BatteryData& battery, const LoadData& load,
                        const ShuntData& shunt) {
        // This overload takes eleven arguments and the one above ten, so the argument count alone
        // tells them apart. Note that Sbase and t_idx come first here but last there.
        return std::make_unique<NC>(Sbase, t_idx, bus, active_branch, passive_branch, hvdc, vsc, generator, battery,
                                    load, shunt);
    }));
    // Neither value has a setter: the blocks are in per unit on Sbase, so changing it alone would
    // leave them on the wrong base.
    cls.def_property_readonly("Sbase", &NC::get_Sbase);
    cls.def_property_readonly("t_idx", &NC::get_t_idx);
    block_view(cls, "bus_data", &NC::bus_data);
    block_view(cls, "active_branch_data", &NC::active_branch_data);
    block_view(cls, "passive_branch_data", &NC::passive_branch_data);
    block_view(cls, "hvdc_data", &NC::hvdc_data);
    block_view(cls, "vsc_data", &NC::vsc_data);
    block_view(cls, "generator_data", &NC::generator_data);
    block_view(cls, "battery_data", &NC::battery_data);
    block_view(cls, "load_data", &NC::load_data);
    block_view(cls, "shunt_data", &NC::shunt_data);

    cls.def("get_adjacency", &NC::get_adjacency);
    cls.def("process_reducible_branches", &NC::process_reducible_branches);
    // There is no default logger here, unlike split_into_islands: the caller must pass one, and
    // the reference parameter refuses None.
    cls.def("get_island", [](const NC& self, const arma::uvec& buses, Logger& logger) {
        return owned(self.get_island(buses, logger));
    });
    // The struct is a local, but the default argument below takes its own reference to the Python
    // object, so the address captured by the lambda outlives this function.
    const StandInLogger split_logger;
    cls.def(
        "split_into_islands",
        [stand_in = split_logger.address](const NC& self, Logger& logger, bool ignore_single_node_islands,
                                          bool consider_hvdc_as_island_links) {
            // Made anew for each call and destroyed on return, so messages logged without a
            // caller's logger vanish and concurrent calls do not share it.
            Logger own;
            IslandList islands = self.split_into_islands(given_or_own(logger, stand_in, own),
                                                         ignore_single_node_islands, consider_hvdc_as_island_links);
            // The list is created at its final length and filled by index, which keeps the
            // engine's island order. Each circuit is moved out of `islands`, so that container
            // must not be read after the loop. No islands gives an empty list.
            py::list out(islands.size());
            for (size_t i = 0; i < islands.size(); ++i) out[i] = owned(std::move(islands[i]));
            return out;
        },
        py::arg("logger") = split_logger.object, py::arg("ignore_single_node_islands") = true,
        py::arg("consider_hvdc_as_island_links") = false);
    cls.def("get_power_injections", &NC::get_power_injections);
    cls.def("get_current_injections", &NC::get_current_injections);
    cls.def("get_admittance_injections", &NC::get_admittance_injections);
    cls.def("get_power_injections_pu", &NC::get_power_injections_pu);
    cls.def("get_current_injections_pu", &NC::get_current_injections_pu);
    cls.def("get_admittance_injections_pu", &NC::get_admittance_injections_pu);
    cls.def("get_yshunt_bus_pu", &NC::get_yshunt_bus_pu);
    cls.def("get_reactive_power_limits", &NC::get_reactive_power_limits);
    cls.def("get_simulation_indices", &NC::get_simulation_indices);
    cls.def("get_connectivity_matrices", &NC::get_connectivity_matrices);
    cls.def("get_admittance_matrices", &NC::get_admittance_matrices);
    cls.def("get_series_admittances", &NC::get_series_admittances);
    cls.def("get_fast_decoupled_admittances", &NC::get_fast_decoupled_admittances);
    // The elements are shared pointers, so a None in the Python list can arrive as a null pointer;
    // the list goes through devices_without_none before the engine sees it. The engine's return
    // value is passed back here, while the remedial action method below returns None.
    cls.def("set_contingencies_status", [](NC& self, const ContingencyList& contingencies, bool revert) {
        return self.set_contingencies_status(devices_without_none(contingencies), revert);
    });
    cls.def("set_remedial_actions_status", [](NC& self, const RemedialActionList& actions, bool revert) {
        self.set_remedial_actions_status(devices_without_none(actions), revert);
    });
}

// Registers compile once MultiCircuit, Logger, NumericalCircuit and the enums exist. pybind11
// converts default values at registration, so BranchImpedanceMode::Specified needs its enum class
// by then.
void bind_compile(py::module_& m) {
    const StandInLogger default_logger;
    m.def(
        "compile",
        [stand_in = default_logger.address](const MultiCircuit& grid, Logger& logger, uint64_t t_idx,
                                            bool use_stored_guess, bool control_remote_voltage, bool apply_temperature,
                                            BranchImpedanceMode branch_tolerance_mode, bool control_taps_modules,
                                            bool control_taps_phase, bool fill_three_phase) {
            Logger own;
            return owned(compile(grid, given_or_own(logger, stand_in, own), t_idx, use_stored_guess,
                                 control_remote_voltage, apply_temperature, branch_tolerance_mode,
                                 control_taps_modules, control_taps_phase, fill_three_phase));
        },
        py::arg("grid"), py::arg("logger") = default_logger.object, py::arg("t_idx") = 0,
        py::arg("use_stored_guess") = false, py::arg("control_remote_voltage") = true,
        py::arg("apply_temperature") = false, py::arg("branch_tolerance_mode") = BranchImpedanceMode::Specified,
        py::arg("control_taps_modules") = true, py::arg("control_taps_phase") = true,
        py::arg("fill_three_phase") = false, "Compiles a NumericalCircuit from a MultiCircuit instance.");
}

}  // namespace mivo::bindings
