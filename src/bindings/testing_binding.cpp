// pymivo._testing: internal support for the module's own tests. Round trips
// through the array and sparse-matrix conversions, so that they can be
// checked before engine functions return such values. Not part of the API.

#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/io/read_file.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "engine/numerical_circuit/compile.h"

namespace mivo::bindings {

namespace {

template <typename T>
T identity(const T& value) {
    return value;
}

}  // namespace

void bind_testing(py::module_& m) {
    py::module_ t = m.def_submodule("_testing", "Internal test support of pymivo; not part of its API.");

    t.def("vec", &identity<arma::vec>, py::arg("value"));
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
        arma::umat out(rows, cols);
        for (arma::uword j = 0; j < cols; ++j)
            for (arma::uword i = 0; i < rows; ++i) out(i, j) = 10 * i + j;
        return out;
    });
    t.def("sp_zeros", [](arma::uword rows, arma::uword cols) { return arma::sp_mat(rows, cols); });
    t.def("sp_nnz", [](const arma::sp_mat& value) { return static_cast<size_t>(value.n_nonzero); });
    t.def("sp_dense", [](const arma::sp_mat& value) { return arma::mat(value); });

    // Which overload takes an argument: a vector matches without conversion
    // only as a float64 array, otherwise the catch-all wins.
    t.def("vec_or_object", [](const arma::vec&) { return std::string("vec"); });
    t.def("vec_or_object", [](const py::object&) { return std::string("object"); });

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
    // The number of buses of the grid read from a file (None: no grid).
    t.def(
        "read_bus_count",
        [](const std::string& file_name) -> std::optional<size_t> {
            Logger logger;
            const auto grid = read_file(file_name, logger);
            if (!grid) return std::nullopt;
            return grid->buses.size();
        },
        py::arg("file_name"));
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
