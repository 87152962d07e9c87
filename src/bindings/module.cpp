// The extension module pymivo. pybind11's module definition supplies the
// interpreter version gate, the multi-phase initialisation and the
// per-interpreter module cache (a second import gets the same module and
// registers nothing twice); the exec step below fills the module in one
// fixed order: every class after its Python base, a default value only after
// its class, and the classes a function names before the function.

#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"

namespace py = pybind11;
using namespace mivo::bindings;

namespace {
constexpr const char* kVersion = "0.8.7";
constexpr const char* kNoSubinterpreters = "pymivo does not support sub-interpreters";
constexpr const char* kDocstring = R"doc(MIVO (Korvanex) is Varnoks' excellent power systems simulation library

pymivo builds or reads an electric grid (a MultiCircuit of buses, lines,
transformers, generators, loads, ...) and runs studies on it: AC power flow
over time steps, single- and three-phase; the linear (DC) and the AC optimal
power flow; PTDF/LODF sensitivities and N-1 contingency analysis; generation
curtailment, investment evaluation and market clearing.

Where to start:

    grid = pymivo.read_file("case14.m")      # MATPOWER .m, PSS/E .raw, or a .quenlo/.ostrel model
    res = pymivo.multi_island_pf(grid)       # PowerFlowResults
    res.converged, abs(res.voltage[0])       # arrays of shape (nt, n): time steps by elements
    opf = pymivo.optimal_power_flow(grid, pymivo.OptimalPowerFlowOptions())
    opf.generator_power[0], opf.bus_shadow_prices[0]

Results are numpy arrays with one row per time step and one column per bus,
branch or device, in the order the grid compiles them (branches: lines, DC
lines, transformers, windings, UPFCs, series reactances, switches).  Powers
are in MW and MVAr, voltages in p.u., angles in radians.  Device fields that
vary in time are profiles: read one step with .get(t), e.g.
bus.is_slack.get(0).  See help() of multi_island_pf, PowerFlowResults,
optimal_power_flow, OptimalPowerFlowResults, run_contingencies and
LinearAnalysis.)doc";
}  // namespace

// The module keeps process-wide state (pybind11's internals, the engine's
// logger lock), so it declares itself unusable in sub-interpreters. Python
// 3.12 and later honour the declaration; on older versions pybind11's
// start-up would deadlock in a sub-interpreter, so the entry point below
// refuses such an import before pybind11 runs.
PYBIND11_MODULE(pymivo_main_interpreter_only_, m, py::multiple_interpreters::not_supported()) {
    m.doc() = kDocstring;
    m.def("get_version", [] { return std::string(kVersion); }, "The version of the module, a text such as \"0.8.7\".");

    bind_enums(m);
    bind_expr(m);
    bind_lp(m);
    bind_multicircuit(m);
    bind_logger(m);
    define_read_file(m);  // its default logger needs Logger

    // numerical circuit
    bind_bus_data(m);
    bind_branch_parent_data(m);
    bind_passive_branch_data(m);
    bind_active_branch_data(m);
    bind_hvdc_data(m);
    bind_vsc_data(m);
    bind_generator_data(m);
    bind_battery_data(m);
    bind_load_data(m);
    bind_shunt_data(m);
    bind_simulation_indices(m);
    bind_numerical_circuit(m);
    bind_compile(m);

    // study bases
    bind_options_template(m);  // Python base EditableDevice
    bind_clustering_results(m);
    bind_results_template(m);

    bind_power_flow(m);

    // linear analysis
    bind_linear_analysis_options(m);
    bind_linear_multi_contingency(m);
    bind_contingency_indices(m);
    bind_linear_multi_contingencies(m);
    bind_linear_analysis(m);

    // curtailment
    bind_curtailment_options(m);
    bind_curtailment_results(m);
    bind_curtailment_time_series_results(m);
    bind_single_snapshot_curtailment(m);
    bind_timeseries_curtailment(m);
    bind_curtailment_linear_computer(m);

    // contingency analysis
    bind_contingency_table_entry(m);
    bind_contingency_analysis_options(m);
    bind_contingency_analysis_results(m);
    bind_contingency_snapshot_results(m);
    define_run_contingencies(m);

    bind_optimal_power_flow(m);

    // investments evaluation
    bind_nsga3_options(m);
    bind_investments_evaluation_results(m);
    bind_investments_evaluation(m);

    bind_clearing_model(m);

    bind_testing(m);  // internal submodule _testing, for the module's own tests

    guard_uninitialised_objects(m);  // last: it covers every class registered above
}

extern "C" PYBIND11_EXPORT PyObject* PyInit_pymivo() {
    if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
        PyErr_SetString(PyExc_ImportError, kNoSubinterpreters);
        return nullptr;
    }
    return PyInit_pymivo_main_interpreter_only_();
}
