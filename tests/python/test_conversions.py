"""Conversions of dense vectors and matrices to and from numpy, and of sparse matrices to and from
scipy.sparse.csc_matrix, through the internal round-trip functions of pymivo._testing."""
import re

import numpy as np
import pytest
import scipy.sparse as sp

import pymivo

t = pymivo._testing

DENSE = [  # round-trip function, dtype handed to Python, dimensions
    (t.vec, np.float64, 1),
    (t.int_col, np.int32, 1),
    (t.ivec, np.int64, 1),
    (t.uvec, np.uint64, 1),
    (t.cx_vec, np.complex128, 1),
    (t.mat, np.float64, 2),
    (t.cx_mat, np.complex128, 2),
]


@pytest.mark.parametrize("fn,dtype,ndim", DENSE, ids=[d[0].__name__ for d in DENSE])
def test_dense_round_trip_copies(fn, dtype, ndim):
    source = np.arange(6, dtype=dtype).reshape((3, 2) if ndim == 2 else (6,))
    out = fn(source)
    assert out.dtype == dtype and out.shape == source.shape
    np.testing.assert_array_equal(out, source)
    assert out is not source and out.base is None and out.flags.writeable and out.flags.owndata
    out[0] = 99
    np.testing.assert_array_equal(fn(source), source)
    assert "Numpy.ndarray[]" in fn.__doc__


def test_scalars_and_vectors_as_inputs():
    np.testing.assert_array_equal(t.vec(np.array(3.5)), [3.5])  # zero-dimensional array
    np.testing.assert_array_equal(t.vec(2.5), [2.5])  # Python float, conversion pass
    np.testing.assert_array_equal(t.vec([1, 2, 3]), [1.0, 2.0, 3.0])
    col = t.mat(np.array([1.0, 2.0, 3.0]))
    assert col.shape == (3, 1)
    assert t.mat(np.array(4.0)).shape == (1, 1)


def test_non_contiguous_arrays_match_without_conversion():
    source = np.arange(10.0)
    assert t.vec_or_object(source[::2]) == "vec"
    np.testing.assert_array_equal(t.vec(source[::2]), [0.0, 2.0, 4.0, 6.0, 8.0])
    np.testing.assert_array_equal(t.vec(source[::-1]), source[::-1])
    fortran = np.asfortranarray(np.arange(6.0).reshape(2, 3))
    np.testing.assert_array_equal(t.mat(fortran), fortran)


def test_other_dtypes_match_only_with_conversion():
    ints = np.array([1, 2, 3], dtype=np.int64)
    assert t.vec_or_object(ints) == "object"
    assert t.vec_or_object([1.0, 2.0]) == "object"
    out = t.vec(ints)
    assert out.dtype == np.float64
    np.testing.assert_array_equal(out, [1.0, 2.0, 3.0])
    np.testing.assert_array_equal(t.int_col(np.array([1.7, -2.2, 3.9])), [1, -2, 3])  # truncation


def test_matrix_layout_is_column_major():
    source = np.arange(6.0).reshape(3, 2)  # C order
    out = t.mat(source)
    np.testing.assert_array_equal(out, source)
    assert out.strides == (8, 24) and out.flags.f_contiguous
    assert t.cx_mat(source.astype(complex)).strides == (16, 48)
    # one row or one column: numpy's copy gives row-major strides
    assert t.mat(np.arange(3.0).reshape(1, 3)).strides == (24, 8)


def test_umat_goes_to_python():
    out = t.umat(2, 3)
    assert out.dtype == np.uint64 and out.strides == (8, 16)
    np.testing.assert_array_equal(out, [[0, 1, 2], [10, 11, 12]])


def test_empty_objects_keep_their_shape():
    assert t.vec(np.zeros(0)).shape == (0,) and t.vec(np.zeros(0)).dtype == np.float64
    assert t.mat(np.zeros((3, 0))).shape == (3, 0)
    assert t.mat(np.zeros((0, 2))).shape == (0, 2)
    assert t.umat(0, 4).shape == (0, 4)


@pytest.mark.parametrize(
    "fn,value",
    [(t.vec, np.zeros((2, 2))), (t.vec, [[1.0, 2.0], [3.0, 4.0]]), (t.ivec, np.zeros((2, 1), dtype=np.int64)),
     (t.mat, np.zeros((2, 2, 2))), (t.cx_mat, np.zeros((1, 1, 1), dtype=complex))],
)
def test_too_many_dimensions(fn, value):
    with pytest.raises(RuntimeError, match="^Incompatible buffer dimensions$"):
        fn(value)


@pytest.mark.parametrize("fn,value", [(t.vec, "abc"), (t.vec, [1j]), (t.mat, {"a": 1}),
                                      (t.int_col, ["x"])])
def test_unconvertible_inputs_do_not_match(fn, value):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        fn(value)


@pytest.mark.parametrize(
    "fn,value,error,text",
    [
        (t.int_col, np.array([2**31]), OverflowError, "value 2147483648 does not fit in int32"),
        (t.int_col, [-2**31 - 1], OverflowError, "value -2147483649 does not fit in int32"),
        (t.int_col, np.array([3e9 + 0.5]), OverflowError, "value 3000000000.5 does not fit in int32"),
        (t.uvec, np.array([-1]), OverflowError, "value -1 does not fit in uint64"),
        (t.uvec, [0, -3], OverflowError, "value -3 does not fit in uint64"),
        (t.ivec, np.array([2**64 - 1], dtype=np.uint64), OverflowError,
         "value 18446744073709551615 does not fit in int64"),
        (t.ivec, np.array([2.0**63]), OverflowError, "value 9223372036854775808 does not fit in int64"),
        (t.ivec, np.array([1.0, np.nan]), ValueError, "cannot convert nan into int64"),
        (t.int_col, [np.inf], ValueError, "cannot convert inf into int32"),
        (t.uvec, np.array([-np.inf], dtype=np.float32), ValueError, "cannot convert -inf into uint64"),
    ],
)
def test_values_that_do_not_fit_are_refused(fn, value, error, text):
    with pytest.raises(error, match=f"^array argument: {re.escape(text)}$"):
        fn(value)


def test_in_range_conversions_keep_their_values():
    np.testing.assert_array_equal(t.int_col(np.array([2**31 - 1, -2**31], dtype=np.int64)), [2**31 - 1, -2**31])
    np.testing.assert_array_equal(t.uvec(np.array([2**64 - 1], dtype=np.uint64)), [2**64 - 1])
    np.testing.assert_array_equal(t.uvec(np.array([3, 0], dtype=np.int8)), [3, 0])
    np.testing.assert_array_equal(t.uvec(np.array([-0.5, 2.9])), [0, 2])  # truncation towards zero
    np.testing.assert_array_equal(t.ivec(np.array([-2.0**63])), [-2**63])
    np.testing.assert_array_equal(t.int_col(np.array([True, False])), [1, 0])


@pytest.mark.parametrize("fn", [t.vec, t.mat, t.int_col, t.ivec, t.uvec])
def test_complex_data_is_not_a_real_array(fn):
    with pytest.raises(TypeError, match=r"incompatible function arguments(.|\n)*\(value: Numpy.ndarray\[\]\)"):
        fn(np.array([1 + 2j]))
    np.testing.assert_array_equal(t.cx_vec(np.array([1 + 2j])), [1 + 2j])


# ---------------------------------------------------------------- sparse

def _csc(data, indices, indptr, shape):
    return sp.csc_matrix((np.asarray(data), np.asarray(indices), np.asarray(indptr)), shape=shape)


def test_empty_sparse_matrix():
    m = t.sp_zeros(3, 4)
    assert isinstance(m, sp.csc_matrix) and type(m) is sp.csc_matrix
    assert m.shape == (3, 4) and m.nnz == 0 and len(m.indices) == 0
    np.testing.assert_array_equal(m.indptr, [0, 0, 0, 0, 0])
    assert t.sp_zeros(3, 4) is not m


@pytest.mark.parametrize("fn,dtype", [(t.sp_mat, np.float64), (t.sp_imat, np.int32), (t.sp_cx_mat, np.complex128)])
def test_sparse_round_trip(fn, dtype):
    dense = np.array([[0, 2, 0, 0], [1, 0, 0, 5], [0, 3, 0, 0]], dtype=dtype)
    out = fn(sp.csc_matrix(dense))
    assert type(out) is sp.csc_matrix and out.dtype == dtype and out.shape == (3, 4)
    np.testing.assert_array_equal(out.toarray(), dense)
    np.testing.assert_array_equal(out.indptr, [0, 1, 3, 3, 4])
    np.testing.assert_array_equal(out.indices, [1, 0, 2, 1])
    assert "scipy.sparse.csc_matrix" in fn.__doc__


def test_other_sparse_forms_go_through_csc_matrix():
    dense = np.array([[1.0, 2.0, 0.0], [0.0, 0.0, 3.0]])  # not symmetric: a transpose would show
    for source in (sp.csr_matrix(dense), sp.coo_matrix(dense), dense, sp.csc_array(dense)):
        np.testing.assert_array_equal(t.sp_dense(source), dense)


@pytest.mark.parametrize("fn,dtype", [(t.sp_mat, np.float64), (t.sp_imat, np.int32), (t.sp_cx_mat, np.complex128)])
def test_rectangular_nested_lists_are_sparse_matrices(fn, dtype):
    for rows in ([[1, 0], [0, 2]], [[1.0, 2.0, 0.0], [0.0, 0.0, 3.0]], [[0], [4], [True]]):
        out = fn(rows)
        assert type(out) is sp.csc_matrix and out.dtype == dtype
        np.testing.assert_array_equal(out.toarray(), np.array(rows, dtype=dtype))
    assert fn([[]]).shape == (1, 0)


def test_nested_lists_reach_bound_classes():
    np.testing.assert_array_equal(t.sp_dense([[1, 0], [0, 2]]), [[1.0, 0.0], [0.0, 2.0]])
    np.testing.assert_array_equal(t.sp_cx_mat([[1j, 0], [0, 2]]).toarray(), [[1j, 0], [0, 2]])
    with pytest.raises(TypeError, match="incompatible function arguments"):
        t.sp_mat([[1j, 0], [0, 2]])  # complex values are no real matrix, as for arrays
    # a bound class that takes sparse matrices
    lin = pymivo.LinearAdmittanceMatrices([[2, -1], [-1, 2]], [[1, -1]])
    np.testing.assert_array_equal(lin.Bbus.toarray(), [[2.0, -1.0], [-1.0, 2.0]])
    np.testing.assert_array_equal(lin.Bf.toarray(), [[1.0, -1.0]])


@pytest.mark.parametrize("source", [
    [1.0, 2.0],  # scipy would make it one row
    (3, 4),  # scipy would read it as the shape of an empty matrix
    ((1.0, 0.0), (0.0, 2.0)),
    [(1.0, 0.0), (0.0, 2.0)],
    [[1.0, 0.0], (0.0, 2.0)],
    [[1.0, 2.0], [3.0]],  # ragged
    [[1.0, [2.0]], [3.0, 4.0]],
    [[[1.0]], [[2.0]]],  # three dimensions
    [["a", "b"]],
    [[None, 1.0]],
    [],
    2.0,
])
def test_plain_python_values_are_not_sparse_matrices(source):
    for fn in (t.sp_dense, t.sp_mat, t.sp_imat, t.sp_cx_mat):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            fn(source)


def test_stored_zeros_are_dropped():
    m = _csc([1.0, 0.0, 2.0], [0, 1, 1], [0, 2, 3], (2, 2))
    assert m.nnz == 3
    assert t.sp_nnz(m) == 2
    np.testing.assert_array_equal(t.sp_dense(m), [[1.0, 0.0], [0.0, 2.0]])


def test_index_dtypes_are_read_as_unsigned():
    m = _csc([1.0, 2.0], np.array([1, 0], dtype=np.int32), np.array([0, 1, 2], dtype=np.int32), (2, 2))
    np.testing.assert_array_equal(t.sp_dense(m), [[0.0, 2.0], [1.0, 0.0]])


def test_complex_data_is_not_a_real_matrix():
    m = sp.csc_matrix(np.array([[1 + 2j, 0], [0, 3 - 1j]]))
    with pytest.raises(TypeError, match=r"incompatible function arguments(.|\n)*arg0: scipy.sparse.csc_matrix"):
        t.sp_dense(m)
    np.testing.assert_array_equal(t.sp_cx_mat(m).toarray(), m.toarray())


def test_integer_sparse_values_are_range_checked():
    big = _csc(np.array([2**40], dtype=np.int64), [0], [0, 1], (1, 1))
    with pytest.raises(OverflowError, match="^array argument: value 1099511627776 does not fit in int32$"):
        t.sp_imat(big)
    # repeated entries summed without overflow: out of range refused, in range (after cancelling) kept
    top = 2**31 - 1
    with pytest.raises(OverflowError, match="^csc_matrix: the sum of repeated entries does not fit in int32$"):
        t.sp_imat(_csc(np.array([top, 5], dtype=np.int32), [0, 0], [0, 2], (1, 1)))
    with pytest.raises(OverflowError, match="int32$"):
        t.sp_imat(_csc(np.array([-top, -top], dtype=np.int32), [0, 0], [0, 2], (1, 1)))
    out = t.sp_imat(_csc(np.array([top, 5, -10], dtype=np.int32), [0, 0, 0], [0, 3], (1, 1)))
    assert out.toarray()[0, 0] == top - 5


def test_unsorted_and_repeated_row_indices_are_summed():
    # column 0: rows 2, 0, 2 (unsorted, row 2 twice); column 1: rows 1, 1 cancelling to zero
    m = _csc([1.0, 2.0, 3.0, 4.0, -4.0], [2, 0, 2, 1, 1], [0, 3, 5], (3, 2))
    indices_before = m.indices.copy()
    out = t.sp_mat(m)
    np.testing.assert_array_equal(out.toarray(), [[2.0, 0.0], [0.0, 0.0], [4.0, 0.0]])
    np.testing.assert_array_equal(out.indices, [0, 2])
    np.testing.assert_array_equal(out.indptr, [0, 2, 2])
    np.testing.assert_array_equal(m.indices, indices_before)  # the caller's matrix is untouched


def _broken(**attrs):
    m = _csc([1.0, 2.0], [0, 1], [0, 1, 2], (2, 2))
    for name, value in attrs.items():
        setattr(m, name, np.asarray(value))
    return m


@pytest.mark.parametrize(
    "attrs,error,text",
    [
        (dict(indptr=[0, 2]), ValueError, "csc_matrix indptr must hold n_cols + 1 entries"),
        (dict(indptr=[1, 1, 2]), ValueError, "csc_matrix indptr must start at 0"),
        (dict(indptr=[0, 2, 1]), ValueError, "csc_matrix indptr must not decrease"),
        (dict(indptr=[0, 1, 1]), ValueError, "csc_matrix indptr must end at the number of stored values"),
        (dict(indptr=[0, 1, 3]), ValueError, "csc_matrix indptr must end at the number of stored values"),
        (dict(indices=[0, 1, 1]), ValueError, "csc_matrix indices and data must have the same length"),
        (dict(indices=[0, 2]), IndexError, "csc_matrix row index out of range"),
        (dict(indices=[0, -1]), IndexError, "csc_matrix row index out of range"),
    ],
)
def test_malformed_structure_is_refused(attrs, error, text):
    with pytest.raises(error, match=f"^{re.escape(text)}$"):
        t.sp_mat(_broken(**attrs))


def test_unconvertible_object_does_not_match():
    with pytest.raises(TypeError, match="incompatible function arguments"):
        t.sp_mat("not a matrix")
    with pytest.raises(TypeError, match="incompatible function arguments"):
        t.sp_mat(None)


def test_random_matrix_against_dense_reference():
    rng = np.random.default_rng(7)
    dense = rng.standard_normal((7, 5)) * (rng.random((7, 5)) < 0.4)
    out = t.sp_mat(sp.csc_matrix(dense))
    np.testing.assert_array_equal(out.toarray(), dense)
    np.testing.assert_array_equal(t.sp_dense(sp.csr_matrix(dense)), dense)
