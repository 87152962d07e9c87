// pymivo._testing: internal support for the module's own tests. Round trips
// through the array and sparse-matrix conversions, so that they can be
// checked before engine functions return such values. Not part of the API.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "bindings/study_call.h"
#include "engine/devices/bus.h"
#include "engine/io/read_file.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/opf/nonlinear_opf_driver.h"
#include "engine/simulations/power_flow/multi_island_pf.h"

namespace mivo::bindings {

namespace {

template <typename T>
T identity(const T& value) {
    return value;
}

// A member held by value, and an owner with one member of every shape that
// the binding helpers cover without a device class of its own.
struct HeldRecord {
    double value = 0.0;
    std::vector<double> values;
};

struct ShapeOwner {
    HeldRecord held;
    HeldRecord held_by_pair;
    Profile<double> profile{3, 1.0};
    Profile<double> copied{2, 5.0};
    std::vector<std::shared_ptr<Bus>> buses;
    std::vector<std::shared_ptr<Bus>> buses_by_pair;
    double scalar = 0.0;

    HeldRecord& get_held_by_pair() { return held_by_pair; }
    void set_held_by_pair(const HeldRecord& v) { held_by_pair = v; }
    const std::vector<std::shared_ptr<Bus>>& get_buses_by_pair() const { return buses_by_pair; }
    void set_buses_by_pair(const std::vector<std::shared_ptr<Bus>>& v) { buses_by_pair = v; }
    Profile<double> get_copied() const { return copied; }
    void set_copied(const Profile<double>& v) { copied = v; }
};

// rows * cols must not wrap around before the matrix is sized.
void check_dimensions(arma::uword rows, arma::uword cols, const char* text) {
    if (cols != 0 && rows > std::numeric_limits<arma::uword>::max() / cols) throw std::length_error(text);
}

}  // namespace

void bind_testing(py::module_& m) {
    py::module_ t = m.def_submodule("_testing", "Internal test support of pymivo; not part of its API.");

    t.def("vec", &identity<arma::vec>, py::arg("value"));
    // The AC OPF with the solver's timing record: (results, {name: value}).
    t.def(
        "nonlinear_opf_timing",
        [](const MultiCircuit& grid, const OptimalPowerFlowOptions& options, uint64_t t_idx) {
            IpsTiming timing;
            int iterations = 0;
            // As the study function: the lock is held, so no other thread changes the grid meanwhile.
            OptimalPowerFlowResults res = run_study([&] {
                return nonlinear_optimal_power_flow(grid, options, t_idx, std::nullopt, std::nullopt, &timing,
                                                   &iterations);
            });
            py::dict d;
            d["iterations"] = iterations;
            d["evaluation"] = timing.evaluation;
            d["derivatives"] = timing.derivatives;
            d["kkt_assembly"] = timing.kkt_assembly;
            d["factorisation"] = timing.factorisation;
            d["first_factorisation"] = timing.first_factorisation;
            d["factorisations"] = timing.factorisations;
            return py::make_tuple(std::move(res), d);
        },
        py::arg("grid"), py::arg("options"), py::arg("t_idx") = 0);
    t.def("int_col", &identity<arma::Col<int>>, py::arg("value"));
    t.def("ivec", &identity<arma::ivec>, py::arg("value"));
    t.def("uvec", &identity<arma::uvec>, py::arg("value"));
    t.def("cx_vec", &identity<arma::cx_vec>, py::arg("value"));
    t.def("mat", &identity<arma::mat>, py::arg("value"));
    t.def("cx_mat", &identity<arma::cx_mat>, py::arg("value"));
    t.def("sp_mat", &identity<arma::sp_mat>, py::arg("value"));
    t.def("sp_imat", &identity<arma::SpMat<int>>, py::arg("value"));
    t.def("sp_cx_mat", &identity<arma::sp_cx_mat>, py::arg("value"));

    // A matrix only ever sent to Python: element (i, j) = 10 i + j.
    t.def("umat", [](arma::uword rows, arma::uword cols) {
        check_dimensions(rows, cols, "Mat::init(): requested size is too large");
        arma::umat out(rows, cols);
        for (arma::uword j = 0; j < cols; ++j)
            for (arma::uword i = 0; i < rows; ++i) out(i, j) = 10 * i + j;
        return out;
    });
    t.def("sp_zeros", [](arma::uword rows, arma::uword cols) {
        check_dimensions(rows, cols, "SpMat::init(): requested size is too large");
        return arma::sp_mat(rows, cols);
    });
    t.def("sp_nnz", [](const arma::sp_mat& value) { return static_cast<size_t>(value.n_nonzero); });
    t.def("sp_dense", [](const arma::sp_mat& value) { return arma::mat(value); });

    // Which overload takes an argument: a vector matches without conversion
    // only as a float64 array, otherwise the catch-all wins.
    t.def("vec_or_object", [](const arma::vec&) { return std::string("vec"); });
    t.def("vec_or_object", [](const py::object&) { return std::string("object"); });

    py::class_<HeldRecord, std::unique_ptr<HeldRecord>> held(t, "HeldRecord", py::module_local());
    held.def(py::init<>());
    property(held, "value", &HeldRecord::value);
    property(held, "values", &HeldRecord::values);

    py::class_<ShapeOwner, std::shared_ptr<ShapeOwner>> owner(t, "ShapeOwner", py::module_local());
    owner.def(py::init<>());
    held_property(owner, "held", &ShapeOwner::held, "Held by field.");
    held_property(owner, "held_by_pair", &ShapeOwner::get_held_by_pair, &ShapeOwner::set_held_by_pair);
    profile_property(owner, "profile", &ShapeOwner::profile);
    profile_copy_property(owner, "copied", &ShapeOwner::copied);
    profile_copy_property(owner, "copied_by_pair", &ShapeOwner::get_copied, &ShapeOwner::set_copied);
    fill_method(owner, "set_profile_val", &ShapeOwner::profile);
    step_read_method(owner, "get_profile_at", &ShapeOwner::profile);
    device_list(owner, "buses", &ShapeOwner::buses);
    device_list(owner, "buses_by_pair", &ShapeOwner::get_buses_by_pair, &ShapeOwner::set_buses_by_pair);
    property(owner, "scalar", &ShapeOwner::scalar, "The scalar.");
    alias(owner, "scalar_alias", "scalar", "The scalar under another name.");
    alias(owner, "same_scalar", "scalar");
    // The shortest of `repeats` engine compiles of grid, in seconds, timed
    // inside the module (the reference of the compile benchmark).
    t.def("compile_seconds", [](const MultiCircuit& grid, uint64_t repeats) {
        double best = std::numeric_limits<double>::infinity();
        for (uint64_t r = 0; r < repeats; ++r) {
            Logger logger;
            const auto start = std::chrono::steady_clock::now();
            const NumericalCircuit nc = compile(grid, logger);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            best = std::min(best, elapsed.count());
        }
        return best;
    });

    // A file read, compiled at time step 0 and solved: a NumericPowerFlowResults
    // for the tests while NumericalCircuit is not bound (None: no grid).
    // A file read and solved at every time step, for the power-flow tests of
    // the readers while the grid classes are not bound: None when the reader
    // returns nothing.
    t.def(
        "read_and_solve",
        [](const std::string& file_name, const PowerFlowOptions& options) -> std::optional<PowerFlowResults> {
            Logger logger;
            const auto grid = read_file(file_name, logger);
            if (!grid) return std::nullopt;
            return multi_island_pf_logged(*grid, options, 1, std::nullopt, nullptr);
        },
        py::arg("file_name"), py::arg("options"));
    t.def(
        "read_and_solve_nc",
        [](const std::string& file_name, const PowerFlowOptions& options) -> std::optional<NumericPowerFlowResults> {
            Logger logger;
            const auto grid = read_file(file_name, logger);
            if (!grid) return std::nullopt;
            const NumericalCircuit nc = compile(*grid, logger, 0, options.use_stored_guess);
            return multi_island_pf_nc(nc, options);
        },
        py::arg("file_name"), py::arg("options"));
}

}  // namespace mivo::bindings
