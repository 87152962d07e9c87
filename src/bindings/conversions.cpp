#include "bindings/conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace mivo::bindings {

namespace {

using arma::uword;

// Buffer format letters accepted for each element type; the first one is the
// letter written and the one named in the mismatch error.
template <typename T>
struct Formats;
template <>
struct Formats<double> {
    static constexpr std::string_view accepted[] = {"d"};
};
template <>
struct Formats<int> {
    static constexpr std::string_view accepted[] = {"i"};
};
template <>
struct Formats<long long> {
    static constexpr std::string_view accepted[] = {"q", "l", "n"};
};
template <>
struct Formats<unsigned long long> {
    static constexpr std::string_view accepted[] = {"Q", "L", "N"};
};
template <>
struct Formats<std::complex<double>> {
    static constexpr std::string_view accepted[] = {"Zd"};
};

template <typename T>
void check_buffer(const py::buffer_info& info, py::ssize_t max_dims) {
    const auto& accepted = Formats<T>::accepted;
    const bool format_ok =
        std::find(std::begin(accepted), std::end(accepted), std::string_view(info.format)) != std::end(accepted);
    if (info.itemsize != static_cast<py::ssize_t>(sizeof(T)) || !format_ok)
        throw std::runtime_error(std::string(kBufferTypeMismatch) + "\nRequested:" + std::string(accepted[0]) +
                                 "\nBuffer:" + info.format);
    if (info.ndim > max_dims) throw std::runtime_error(kIncompatibleBufferDimensions);
}

// ---------------------------------------------------------------- towards Python

template <typename T>
py::array col_to_numpy(const arma::Col<T>& v) {
    const py::ssize_t n = static_cast<py::ssize_t>(v.n_elem);
    // With a data pointer and no base, numpy copies into memory of its own.
    return py::array(py::dtype::of<T>(), {n}, {static_cast<py::ssize_t>(sizeof(T))}, n ? v.memptr() : nullptr);
}

template <typename T>
py::array matrix_to_numpy(const arma::Mat<T>& m) {
    const auto rows = static_cast<py::ssize_t>(m.n_rows);
    const auto cols = static_cast<py::ssize_t>(m.n_cols);
    const auto item = static_cast<py::ssize_t>(sizeof(T));
    return py::array(py::dtype::of<T>(), {rows, cols}, {item, item * rows}, m.n_elem ? m.memptr() : nullptr);
}

// ---------------------------------------------------------------- from Python

template <typename T>
arma::Col<T> array_to_col(const py::array& arr) {
    const py::array_t<T, py::array::forcecast | py::array::c_style> c(arr);  // raises on failure
    const py::buffer_info info = c.request(c.writeable());
    check_buffer<T>(info, 1);
    const py::ssize_t n = info.ndim == 0 ? 1 : info.shape[0];
    arma::Col<T> out(static_cast<uword>(n));
    if (n > 0) std::copy_n(static_cast<const T*>(info.ptr), n, out.memptr());
    return out;
}

template <typename T>
arma::Mat<T> array_to_matrix(const py::array& arr) {
    const py::array_t<T, py::array::forcecast | py::array::f_style> f(arr);  // raises on failure
    const py::buffer_info info = f.request(f.writeable());
    check_buffer<T>(info, 2);
    py::ssize_t rows = 1, cols = 1;
    if (info.ndim >= 1) rows = info.shape[0];
    if (info.ndim == 2) cols = info.shape[1];
    arma::Mat<T> out(static_cast<uword>(rows), static_cast<uword>(cols));
    if (out.n_elem > 0) std::copy_n(static_cast<const T*>(info.ptr), out.n_elem, out.memptr());
    return out;
}

// Names of the element types in the refusal texts.
template <typename T>
constexpr const char* element_name() {
    if constexpr (std::is_same_v<T, int>) return "int32";
    else if constexpr (std::is_same_v<T, long long>) return "int64";
    else if constexpr (std::is_same_v<T, unsigned long long>) return "uint64";
    else if constexpr (std::is_same_v<T, double>) return "float64";
    else return "complex128";
}

std::string number_text(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof(buf), v);
    return std::string(buf, r.ptr);
}

template <typename T>
[[noreturn]] void throw_out_of_range(const std::string& value) {
    throw std::overflow_error(std::string(kArrayValueOutOfRange) + value + " does not fit in " + element_name<T>());
}

// The integer conversion numpy would do by wrapping, done with a range check:
// every value must fit the element type; finite fractional values are
// truncated towards zero; NaN and infinity are refused.
template <typename T, typename S, typename Check>
py::array convert_each(const py::array& src, Check&& check) {
    const py::array_t<S, py::array::forcecast | py::array::c_style> in(src);
    std::vector<py::ssize_t> shape(in.shape(), in.shape() + in.ndim());
    py::array_t<T, py::array::c_style> out(shape);
    const S* from = in.data();
    T* to = out.mutable_data();
    for (py::ssize_t k = 0; k < in.size(); ++k) to[k] = check(from[k]);
    return out;
}

// An empty handle: the object does not match.
py::array no_match() { return py::reinterpret_steal<py::array>(py::handle()); }

template <typename T>
py::array checked_integer_array(const py::array& src) {
    using Limits = std::numeric_limits<T>;
    switch (src.dtype().kind()) {
        case 'b': return py::array_t<T, py::array::forcecast>::ensure(src);
        case 'c': return no_match();  // complex data is not an integer array
        case 'u':
            return convert_each<T, unsigned long long>(src, [](unsigned long long v) {
                if (v > static_cast<unsigned long long>(Limits::max())) throw_out_of_range<T>(std::to_string(v));
                return static_cast<T>(v);
            });
        case 'f':
            return convert_each<T, double>(src, [](double v) {
                if (!std::isfinite(v))
                    throw std::invalid_argument(std::string(kArrayValueNotFinite) + number_text(v) + " into " +
                                                element_name<T>());
                const double t = std::trunc(v);
                // Both bounds are powers of two, exact in double.
                if (t < static_cast<double>(Limits::min()) || t >= std::ldexp(1.0, Limits::digits))
                    throw_out_of_range<T>(number_text(v));
                return static_cast<T>(t);
            });
        default: {
            // Signed integers, and whatever else numpy can read as a 64-bit
            // integer (Python objects, texts); unreadable data does not match.
            const auto as_int64 = py::array_t<long long, py::array::forcecast>::ensure(src);
            if (!as_int64) return no_match();
            return convert_each<T, long long>(as_int64, [](long long v) {
                const bool fits = v >= 0 ? static_cast<unsigned long long>(v) <=
                                               static_cast<unsigned long long>(Limits::max())
                                         : std::is_signed_v<T> && v >= static_cast<long long>(Limits::min());
                if (!fits) throw_out_of_range<T>(std::to_string(v));
                return static_cast<T>(v);
            });
        }
    }
}

// An array of element type T made from numpy's reading of the object, or an
// empty handle when the object does not match. Conversions that would lose
// data are refused: complex into real is no match; integers out of range,
// NaN and infinity into integers raise.
template <typename T>
py::array checked_cast(const py::array& src) {
    if constexpr (std::is_integral_v<T>) {
        return checked_integer_array<T>(src);
    } else {
        if (std::is_same_v<T, double> && src.dtype().kind() == 'c') return no_match();
        return py::array_t<T, py::array::forcecast>::ensure(src);
    }
}

// First pass: only an ndarray of an equivalent dtype, whatever its layout.
// Conversion pass: anything numpy can read as an array, converted without
// loss (see checked_cast). False when the object does not match (numpy's
// error is cleared).
template <typename T>
bool obtain_array(py::handle src, bool convert, py::array& out) {
    using Array = py::array_t<T, py::array::forcecast>;
    if (Array::check_(src)) {
        out = py::reinterpret_borrow<py::array>(src);
        return true;
    }
    if (!convert) return false;
    const py::array arr = py::array::ensure(src);
    if (!arr) return false;
    py::array converted = checked_cast<T>(arr);
    if (!converted) return false;
    out = std::move(converted);
    return true;
}

template <typename T>
bool numpy_to_col(py::handle src, bool convert, arma::Col<T>& out) {
    py::array arr;
    if (!obtain_array<T>(src, convert, arr)) return false;
    out = array_to_col<T>(arr);
    return true;
}

template <typename T>
bool numpy_to_matrix(py::handle src, bool convert, arma::Mat<T>& out) {
    py::array arr;
    if (!obtain_array<T>(src, convert, arr)) return false;
    out = array_to_matrix<T>(arr);
    return true;
}

// ---------------------------------------------------------------- sparse

py::object csc_matrix_class() { return py::module_::import("scipy.sparse").attr("csc_matrix"); }

template <typename T>
py::object sparse_to_scipy(const arma::SpMat<T>& m) {
    m.sync();
    const py::object csc = csc_matrix_class();
    const auto nnz = static_cast<py::ssize_t>(m.n_nonzero);
    const auto ncp = static_cast<py::ssize_t>(m.n_cols) + 1;
    const py::array data(py::dtype::of<T>(), {nnz}, {static_cast<py::ssize_t>(sizeof(T))}, nnz ? m.values : nullptr);
    const py::array indices(py::dtype::of<uword>(), {nnz}, {static_cast<py::ssize_t>(sizeof(uword))},
                            nnz ? m.row_indices : nullptr);
    const py::array indptr(py::dtype::of<uword>(), {ncp}, {static_cast<py::ssize_t>(sizeof(uword))}, m.col_ptrs);
    return csc(py::make_tuple(data, indices, indptr),
               py::make_tuple(py::int_(static_cast<size_t>(m.n_rows)), py::int_(static_cast<size_t>(m.n_cols))));
}

uword shape_item(const py::object& shape, size_t i) {
    try {
        const py::tuple items(shape);
        if (items.size() != 2) throw std::invalid_argument(kCscShape);
        return py::cast<uword>(items[i]);
    } catch (const std::exception&) {
        throw std::invalid_argument(kCscShape);
    }
}

// Checks the compressed-column structure before anything indexes with it.
void check_csc(uword n_rows, uword n_cols, const arma::uvec& rows, const arma::uvec& colptr, uword n_values) {
    if (colptr.n_elem == 0 || colptr.n_elem - 1 != n_cols) throw std::invalid_argument(kCscIndptrLength);
    if (colptr[0] != 0) throw std::invalid_argument(kCscIndptrStart);
    for (uword j = 0; j < n_cols; ++j)
        if (colptr[j + 1] < colptr[j]) throw std::invalid_argument(kCscIndptrOrder);
    if (rows.n_elem != n_values) throw std::invalid_argument(kCscLengths);
    if (colptr[n_cols] != rows.n_elem) throw std::invalid_argument(kCscIndptrEnd);
    for (uword k = 0; k < rows.n_elem; ++k)
        if (rows[k] >= n_rows) throw std::out_of_range(kCscRowIndex);
}

// Sorts the row indices of every column and sums repeated ones, when a
// column is not already strictly increasing.
template <typename T>
void canonicalize(uword n_cols, arma::uvec& rows, arma::uvec& colptr, arma::Col<T>& values) {
    bool canonical = true;
    for (uword j = 0; j < n_cols && canonical; ++j)
        for (uword k = colptr[j] + 1; k < colptr[j + 1]; ++k)
            if (rows[k] <= rows[k - 1]) {
                canonical = false;
                break;
            }
    if (canonical) return;

    arma::uvec new_rows(rows.n_elem);
    arma::Col<T> new_values(values.n_elem);
    arma::uvec new_colptr(colptr.n_elem, arma::fill::zeros);
    std::vector<std::pair<uword, T>> column;
    uword out = 0;
    for (uword j = 0; j < n_cols; ++j) {
        column.clear();
        for (uword k = colptr[j]; k < colptr[j + 1]; ++k) column.emplace_back(rows[k], values[k]);
        std::stable_sort(column.begin(), column.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = 0; k < column.size();) {
            // Integer repeats are summed in 64 bits (the values are int32 at most), then checked.
            using Sum = std::conditional_t<std::is_integral_v<T>, long long, T>;
            Sum sum = column[k].second;
            size_t e = k + 1;
            for (; e < column.size() && column[e].first == column[k].first; ++e) sum += column[e].second;
            if constexpr (std::is_integral_v<T>) {
                static_assert(sizeof(T) < sizeof(Sum));
                if (sum < std::numeric_limits<T>::min() || sum > std::numeric_limits<T>::max())
                    throw std::overflow_error(std::string(kCscSumOutOfRange) + element_name<T>());
            }
            new_rows[out] = column[k].first;
            new_values[out] = static_cast<T>(sum);
            ++out;
            k = e;
        }
        new_colptr[j + 1] = out;
    }
    rows = new_rows.head(out);
    values = new_values.head(out);
    colptr = std::move(new_colptr);
}

// A non-empty list of equally long lists of numbers, read by numpy as a
// two-dimensional array; an empty handle for anything else.
py::array nested_list_matrix(py::handle obj) {
    if (!py::isinstance<py::list>(obj)) return no_match();
    const auto rows = py::reinterpret_borrow<py::list>(obj);
    if (rows.empty()) return no_match();
    size_t width = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const py::object row = rows[i];
        if (!py::isinstance<py::list>(row)) return no_match();
        if (i == 0) width = py::len(row);
        else if (py::len(row) != width) return no_match();
    }
    py::array arr = py::array::ensure(obj);  // numpy's error is cleared
    if (!arr || arr.ndim() != 2) return no_match();  // rows of sequences
    const std::string_view numeric_kinds = "biufc";  // not texts or objects
    if (numeric_kinds.find(arr.dtype().kind()) == std::string_view::npos) return no_match();
    return arr;
}

template <typename T>
bool scipy_to_sparse(py::handle src, arma::SpMat<T>& out) {
    if (!src) return false;
    const py::object csc = csc_matrix_class();  // an import failure raises
    py::object obj = py::reinterpret_borrow<py::object>(src);
    if (py::array rows = nested_list_matrix(obj)) obj = std::move(rows);
    if (!py::type::handle_of(obj).is(csc)) {
        // Only another scipy sparse form, a numpy array or a rectangular
        // list of lists is converted: a flat list or a tuple is no matrix
        // (scipy would read a pair of ints as a shape and a flat list as
        // one row).
        const py::object issparse = py::module_::import("scipy.sparse").attr("issparse");
        if (!py::isinstance<py::array>(obj) && !issparse(obj).cast<bool>()) return false;
        try {
            obj = csc(obj);
        } catch (py::error_already_set&) {
            return false;  // scipy cannot make a csc_matrix of it: not a match
        }
    }
    py::array data;
    if (!obtain_array<T>(obj.attr("data"), true, data)) return false;  // complex data into a real matrix
    const py::array_t<uword, py::array::forcecast> indices(obj.attr("indices"));
    const py::array_t<uword, py::array::forcecast> indptr(obj.attr("indptr"));
    const py::object shape = obj.attr("shape");

    arma::uvec rows = array_to_uvec(indices);
    arma::uvec colptr = array_to_uvec(indptr);
    arma::Col<T> values = arma::vectorise(array_to_matrix<T>(data));
    const uword n_rows = shape_item(shape, 0);
    const uword n_cols = shape_item(shape, 1);

    check_csc(n_rows, n_cols, rows, colptr, values.n_elem);
    canonicalize(n_cols, rows, colptr, values);
    out = arma::SpMat<T>(rows, colptr, values, n_rows, n_cols);  // drops stored zeros
    return true;
}

}  // namespace

py::array vec_to_numpy(const arma::vec& v) { return col_to_numpy(v); }
py::array int_col_to_numpy(const arma::Col<int>& v) { return col_to_numpy(v); }
py::array ivec_to_numpy(const arma::ivec& v) { return col_to_numpy(v); }
py::array uvec_to_numpy(const arma::uvec& v) { return col_to_numpy(v); }
py::array cx_vec_to_numpy(const arma::cx_vec& v) { return col_to_numpy(v); }
py::array mat_to_numpy(const arma::mat& m) { return matrix_to_numpy(m); }
py::array umat_to_numpy(const arma::umat& m) { return matrix_to_numpy(m); }
py::array cx_mat_to_numpy(const arma::cx_mat& m) { return matrix_to_numpy(m); }

py::object sp_mat_to_scipy(const arma::sp_mat& m) { return sparse_to_scipy(m); }
py::object sp_imat_to_scipy(const arma::SpMat<int>& m) { return sparse_to_scipy(m); }
py::object sp_cx_mat_to_scipy(const arma::sp_cx_mat& m) { return sparse_to_scipy(m); }

bool numpy_to_vec(py::handle src, bool convert, arma::vec& out) { return numpy_to_col(src, convert, out); }
bool numpy_to_int_col(py::handle src, bool convert, arma::Col<int>& out) { return numpy_to_col(src, convert, out); }
bool numpy_to_ivec(py::handle src, bool convert, arma::ivec& out) { return numpy_to_col(src, convert, out); }
bool numpy_to_uvec(py::handle src, bool convert, arma::uvec& out) { return numpy_to_col(src, convert, out); }
bool numpy_to_cx_vec(py::handle src, bool convert, arma::cx_vec& out) { return numpy_to_col(src, convert, out); }
bool numpy_to_mat(py::handle src, bool convert, arma::mat& out) { return numpy_to_matrix(src, convert, out); }
bool numpy_to_umat(py::handle src, bool convert, arma::umat& out) { return numpy_to_matrix(src, convert, out); }
bool numpy_to_cx_mat(py::handle src, bool convert, arma::cx_mat& out) { return numpy_to_matrix(src, convert, out); }

arma::uvec array_to_uvec(const py::array& arr) { return array_to_col<uword>(arr); }
arma::mat array_to_mat(const py::array& arr) { return array_to_matrix<double>(arr); }
arma::cx_mat array_to_cx_mat(const py::array& arr) { return array_to_matrix<std::complex<double>>(arr); }

bool scipy_to_sp_mat(py::handle src, arma::sp_mat& out) { return scipy_to_sparse(src, out); }
bool scipy_to_sp_imat(py::handle src, arma::SpMat<int>& out) { return scipy_to_sparse(src, out); }
bool scipy_to_sp_cx_mat(py::handle src, arma::sp_cx_mat& out) { return scipy_to_sparse(src, out); }

}  // namespace mivo::bindings
