#pragma once
// Conversions between the engine's Armadillo containers and Python: dense
// vectors and matrices cross as numpy arrays, compressed-column sparse
// matrices as scipy.sparse.csc_matrix. Every crossing copies; nothing is
// shared. The type casters at the end make every bound signature that names
// one of these types convert automatically, so every binding unit includes
// this header (through binding_helpers.h).

#include <complex>
#include <cstddef>
#include <cstdint>

#include <armadillo>
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace mivo::bindings {

namespace py = pybind11;

// Error texts of the conversions.
inline constexpr const char* kIncompatibleBufferDimensions = "Incompatible buffer dimensions";
inline constexpr const char* kBufferTypeMismatch =
    "The buffer item type is not equivalent to the requested Armadillo scalar type. "
    "Are you using the right template specialization?";
inline constexpr const char* kCscShape = "csc_matrix shape must be two non-negative integers";
inline constexpr const char* kCscIndptrLength = "csc_matrix indptr must hold n_cols + 1 entries";
inline constexpr const char* kCscIndptrStart = "csc_matrix indptr must start at 0";
inline constexpr const char* kCscIndptrOrder = "csc_matrix indptr must not decrease";
inline constexpr const char* kCscIndptrEnd = "csc_matrix indptr must end at the number of stored values";
inline constexpr const char* kCscLengths = "csc_matrix indices and data must have the same length";
inline constexpr const char* kCscRowIndex = "csc_matrix row index out of range";
// Prefixes of the refusals of values that do not fit the element type.
inline constexpr const char* kArrayValueOutOfRange = "array argument: value ";
inline constexpr const char* kArrayValueNotFinite = "array argument: cannot convert ";
inline constexpr const char* kCscSumOutOfRange = "csc_matrix: the sum of repeated entries does not fit in ";

// ---------------------------------------------------------------- towards Python
py::array vec_to_numpy(const arma::vec& v);
py::array int_col_to_numpy(const arma::Col<int>& v);
py::array ivec_to_numpy(const arma::ivec& v);
py::array uvec_to_numpy(const arma::uvec& v);
py::array cx_vec_to_numpy(const arma::cx_vec& v);
py::array mat_to_numpy(const arma::mat& m);
py::array umat_to_numpy(const arma::umat& m);
py::array cx_mat_to_numpy(const arma::cx_mat& m);

py::object sp_mat_to_scipy(const arma::sp_mat& m);
py::object sp_imat_to_scipy(const arma::SpMat<int>& m);
py::object sp_cx_mat_to_scipy(const arma::sp_cx_mat& m);

// ---------------------------------------------------------------- from Python
// A load returns false when the object does not match (the binding layer
// then tries the next overload); it raises when a matching object is
// malformed (too many dimensions, wrong buffer type, numpy failure).
bool numpy_to_vec(py::handle src, bool convert, arma::vec& out);
bool numpy_to_int_col(py::handle src, bool convert, arma::Col<int>& out);
bool numpy_to_ivec(py::handle src, bool convert, arma::ivec& out);
bool numpy_to_uvec(py::handle src, bool convert, arma::uvec& out);
bool numpy_to_cx_vec(py::handle src, bool convert, arma::cx_vec& out);
bool numpy_to_mat(py::handle src, bool convert, arma::mat& out);
bool numpy_to_umat(py::handle src, bool convert, arma::umat& out);
bool numpy_to_cx_mat(py::handle src, bool convert, arma::cx_mat& out);

// The array steps of the loads, on an array already of the right dtype.
arma::uvec array_to_uvec(const py::array& arr);
arma::mat array_to_mat(const py::array& arr);
arma::cx_mat array_to_cx_mat(const py::array& arr);

// Sparse loads: another scipy sparse matrix or array, a numpy array, or a
// rectangular list of lists of numbers goes through
// scipy.sparse.csc_matrix(obj) first; anything else (a flat or ragged list,
// a tuple, a number) does not match. The compressed-column arrays are
// checked before a matrix is built (ValueError for a bad structure,
// IndexError for a row index past n_rows); unsorted or repeated row indices
// are sorted and summed.
bool scipy_to_sp_mat(py::handle src, arma::sp_mat& out);
bool scipy_to_sp_imat(py::handle src, arma::SpMat<int>& out);
bool scipy_to_sp_cx_mat(py::handle src, arma::sp_cx_mat& out);

}  // namespace mivo::bindings

// ---------------------------------------------------------------- type casters
#define MIVO_ARMA_CASTER_(ArmaType, TypeName, load_fn, cast_fn)                                 \
    template <>                                                                                  \
    struct type_caster<ArmaType> {                                                               \
        PYBIND11_TYPE_CASTER(ArmaType, const_name(TypeName));                                    \
        bool load(handle src, bool convert) { return load_fn(src, convert, value); }             \
        static handle cast(const ArmaType& src, return_value_policy /*policy*/, handle /*parent*/) { \
            return cast_fn(src).release();                                                       \
        }                                                                                        \
    };

namespace pybind11::detail {

inline bool mivo_sp_mat_load_(handle src, bool, arma::sp_mat& out) {
    return mivo::bindings::scipy_to_sp_mat(src, out);
}
inline bool mivo_sp_imat_load_(handle src, bool, arma::SpMat<int>& out) {
    return mivo::bindings::scipy_to_sp_imat(src, out);
}
inline bool mivo_sp_cx_mat_load_(handle src, bool, arma::sp_cx_mat& out) {
    return mivo::bindings::scipy_to_sp_cx_mat(src, out);
}

MIVO_ARMA_CASTER_(arma::vec, "Numpy.ndarray[]", mivo::bindings::numpy_to_vec, mivo::bindings::vec_to_numpy)
MIVO_ARMA_CASTER_(arma::Col<int>, "Numpy.ndarray[]", mivo::bindings::numpy_to_int_col,
                  mivo::bindings::int_col_to_numpy)
MIVO_ARMA_CASTER_(arma::ivec, "Numpy.ndarray[]", mivo::bindings::numpy_to_ivec, mivo::bindings::ivec_to_numpy)
MIVO_ARMA_CASTER_(arma::uvec, "Numpy.ndarray[]", mivo::bindings::numpy_to_uvec, mivo::bindings::uvec_to_numpy)
MIVO_ARMA_CASTER_(arma::cx_vec, "Numpy.ndarray[]", mivo::bindings::numpy_to_cx_vec,
                  mivo::bindings::cx_vec_to_numpy)
MIVO_ARMA_CASTER_(arma::mat, "Numpy.ndarray[]", mivo::bindings::numpy_to_mat, mivo::bindings::mat_to_numpy)
MIVO_ARMA_CASTER_(arma::umat, "Numpy.ndarray[]", mivo::bindings::numpy_to_umat, mivo::bindings::umat_to_numpy)
MIVO_ARMA_CASTER_(arma::cx_mat, "Numpy.ndarray[]", mivo::bindings::numpy_to_cx_mat,
                  mivo::bindings::cx_mat_to_numpy)
MIVO_ARMA_CASTER_(arma::sp_mat, "scipy.sparse.csc_matrix", mivo_sp_mat_load_, mivo::bindings::sp_mat_to_scipy)
MIVO_ARMA_CASTER_(arma::SpMat<int>, "scipy.sparse.csc_matrix", mivo_sp_imat_load_,
                  mivo::bindings::sp_imat_to_scipy)
MIVO_ARMA_CASTER_(arma::sp_cx_mat, "scipy.sparse.csc_matrix", mivo_sp_cx_mat_load_,
                  mivo::bindings::sp_cx_mat_to_scipy)

}  // namespace pybind11::detail

#undef MIVO_ARMA_CASTER_
