// pymivo._testing: internal support for the module's own tests. Round trips
// through the array and sparse-matrix conversions, so that they can be
// checked before engine functions return such values. Not part of the API.

#include <limits>
#include <stdexcept>
#include <string>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"

namespace mivo::bindings {

namespace {

template <typename T>
T identity(const T& value) {
    return value;
}

// rows * cols must not wrap around before the matrix is sized.
void check_dimensions(arma::uword rows, arma::uword cols, const char* text) {
    if (cols != 0 && rows > std::numeric_limits<arma::uword>::max() / cols) throw std::length_error(text);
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
}

}  // namespace mivo::bindings
